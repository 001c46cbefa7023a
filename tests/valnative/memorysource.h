// An in-memory data source of the validator tests: CA certificates by
// subject and CRLs by issuer (the same lists answer getCRLs and getARLs),
// each answer a fresh copy.  Duplicates share the store, and a source can
// be set to throw on every request.  Like a directory's index, a request
// compares only the name of each entry (its bytes, else the name decoded
// once and kept) and decodes the entries that match.
#ifndef MEMORYSOURCE_H
#define MEMORYSOURCE_H

#include "trvasnutility.h"
#include "trvdatasource.h"
#include "trvdbexception.h"
#include "trvvalmethod.h"
#include "trvvalidator.h"
#include "trvvalmanager.h"
#include "valtest.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace valtest {

struct MemoryStore {
    std::vector<Bytes> certificates;
    std::vector<Bytes> crls;
    std::function<void()> fail;   // run first by every request when set
    int requests = 0;
    bool answerARLs = true;       // else getARLs finds nothing
    bool answerCRLs = true;       // else getCRLs finds nothing
    // Whether an entry's name (its bytes) and an asked one (its DER) of
    // other bytes are the same value.
    std::map<std::pair<std::string, std::string>, bool> sameNames;
};

class MemorySource : public TRVDataSource {
public:
    MemorySource() : m_store(std::make_shared<MemoryStore>()) {}
    explicit MemorySource(std::shared_ptr<MemoryStore> store) : m_store(std::move(store)) {}

    TRVDataSource* duplicate() const override { return new MemorySource(m_store); }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override
    {
        enter();
        auto out = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
        for (const Bytes& der : m_store->certificates) {
            if (mayBeNamed(der, kSubjectPath, subject, *m_store))
                out->push_back(read<x509_certificate>(der).release());
        }
        return out.release();
    }
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override
    {
        return getCACertificates(subject);
    }
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override { return lists(issuer, m_store->answerARLs); }
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override { return lists(issuer, m_store->answerCRLs); }

    MemoryStore& store() { return *m_store; }
    void addCertificate(const std::string& pemName) { m_store->certificates.push_back(certificateDer(pemName)); }

private:
    TRVASNCRLContainer* lists(const asn_x500name& issuer, bool answer)
    {
        enter();
        auto out = std::make_unique<TRVASNCRLContainer>(OWNERSHIP_OWNED);
        for (const Bytes& der : answer ? m_store->crls : std::vector<Bytes>()) {
            if (mayBeNamed(der, kIssuerPath, issuer, *m_store))
                out->push_back(read<CertificateList>(der).release());
        }
        return out.release();
    }

    void enter()
    {
        ++m_store->requests;
        if (m_store->fail)
            m_store->fail();
    }
    // Where a name lies in DER: inside the outer SEQUENCE and the to-be-
    // signed SEQUENCE, after an optional leading element of the given tag
    // and a count of elements.
    struct NamePath {
        unsigned char optionalTag;
        int skipped;
    };
    // A certificate's subject: [0] version, serial, signature, issuer, validity.
    static constexpr NamePath kSubjectPath{0xA0, 4};
    // A list's issuer: INTEGER version, signature.
    static constexpr NamePath kIssuerPath{0x02, 1};

    // The next element's contents at *at: its tag and definite length,
    // never past end.
    static bool element(const unsigned char*& at, const unsigned char* end, unsigned char& tag,
                        const unsigned char*& contents, unsigned long& length)
    {
        if (end - at < 2)
            return false;
        tag = at[0];
        const unsigned char* p = at + 2;
        length = at[1];
        if (length & 0x80) {
            const unsigned long count = length & 0x7F;
            if (count == 0 || count > 4 || static_cast<unsigned long>(end - p) < count)
                return false;
            length = 0;
            for (unsigned long i = 0; i < count; ++i)
                length = length << 8 | *p++;
        }
        if (static_cast<unsigned long>(end - p) < length)
            return false;
        contents = p;
        at = p + length;
        return true;
    }

    // Whether the entry's name at the path is the name: the same bytes as
    // its DER, or else the same value.  Bytes of another shape name
    // nothing.
    static bool mayBeNamed(const Bytes& der, const NamePath& path, const asn_x500name& name, MemoryStore& store)
    {
        const unsigned char* at = der.data();
        const unsigned char* end = der.data() + der.size();
        unsigned char tag = 0;
        const unsigned char* contents = nullptr;
        unsigned long length = 0;
        for (int level = 0; level < 2; ++level) {
            if (!element(at, end, tag, contents, length) || tag != 0x30)
                return false;
            at = contents;
            end = contents + length;
        }
        if (at < end && *at == path.optionalTag && !element(at, end, tag, contents, length))
            return false;
        for (int i = 0; i < path.skipped; ++i)
            if (!element(at, end, tag, contents, length))
                return false;
        const unsigned char* start = at;
        if (!element(at, end, tag, contents, length))
            return false;
        if (tag != 0x30 || name.get_encoding() != 0)
            return false;
        const buffer_t& wanted = name.get_cached_encoding();
        if (wanted.length == length && std::equal(contents, at, wanted.data))
            return true;
        // Names of other bytes: compared once as values, the answer kept.
        const std::string entry(start, at);
        const std::string asked(reinterpret_cast<const char*>(wanted.data), wanted.length);
        const auto known = store.sameNames.find({entry, asked});
        if (known != store.sameNames.end())
            return known->second;
        asn_x500name found;
        r_buffer_t view(start, static_cast<unsigned long>(at - start));
        const bool same = found.read(view) == 0 && found == name;
        store.sameNames[{entry, asked}] = same;
        return same;
    }

    template <class T>
    static std::unique_ptr<T> read(const Bytes& der)
    {
        auto object = std::make_unique<T>();
        r_buffer_t view(der.data(), der.size());
        TRVASNUtility::setDEREncoding(view, *object);
        return object;
    }

    std::shared_ptr<MemoryStore> m_store;
};

// The validator TRVValidator::create makes over the three source lists, by
// the PKIX method or the X.509 one.
typedef std::vector<TRVDataSource*> SourceList;

inline std::unique_ptr<TRVValidator> makeValidator(bool pkix, const SourceList& trust,
                                                   const SourceList& certificates, const SourceList& crls)
{
    TRVPrioritySet<TRVDataSource*> t, c, r;
    for (TRVDataSource* s : trust)
        t.insert(s);
    for (TRVDataSource* s : certificates)
        c.insert(s);
    for (TRVDataSource* s : crls)
        r.insert(s);
    if (pkix)
        return std::unique_ptr<TRVValidator>(TRVValidator::create(TRVVALMethod::PKIX(&t, &c, &r, nullptr)));
    return std::unique_ptr<TRVValidator>(TRVValidator::create(TRVVALMethod::X509(&t, &c, &r, nullptr)));
}

// A manager as the key-management library sets it up: the PKIX validator,
// then the X.509 one, over the same sources, the first success winning.
inline std::unique_ptr<TRVVALManager> makeManager(const SourceList& trust, const SourceList& certificates,
                                                  const SourceList& crls)
{
    auto list = std::make_unique<TRVPtrContainer<TRVPrioritySet<TRVValidator*> > >(OWNERSHIP_OWNED);
    for (bool pkix : {true, false})
        list->insert(makeValidator(pkix, trust, certificates, crls).release());
    auto manager = std::make_unique<TRVVALManager>(list.get(), TRVVALManager::OWNERSHIP_OWNED);
    list.release();
    return manager;
}

}  // namespace valtest

#endif
