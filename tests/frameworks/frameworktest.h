// Helpers of the framework tests: the openssl-made fixtures of
// tests/data/frameworks, and an in-memory key database behind the
// TRVDBManager interface.
#ifndef FRAMEWORKTEST_H
#define FRAMEWORKTEST_H

#include "fixturefile.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "refusingdbmanager.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace frameworktest {

using fixture::Bytes;

inline Bytes fixtureBytes(const std::string& name)
{
    return fixture::readBytes(fixture::path("frameworks/" + name));
}

// The bytes are copied out because the buffer that holds the encoding ends with this function.
inline Bytes derOf(const asn_object& object)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return Bytes(der.getValue(), der.getValue() + der.getLength());
}

// Fills an object the caller already has. The reference buffer points into der, so der has to stay
// alive during the call.
inline void decode(const Bytes& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), object);
}

// T needs a default constructor, since the object is created empty and then filled from the file.
// The pointer owns it from the start, so an exception while decoding does not leak it.
template <class T>
std::unique_ptr<T> objectFrom(const std::string& name)
{
    std::unique_ptr<T> object(new T);
    decode(fixtureBytes(name), *object);
    return object;
}

// The DER of every element of a container, in order.
template <class Container>
std::vector<Bytes> dersOf(const Container& container)
{
    std::vector<Bytes> out;
    for (unsigned int i = 0; i < container.size(); ++i)
        out.push_back(derOf(*container[i]));
    return out;
}

// What the in-memory database holds; every manager over it shares it.
struct Store {
    // Records are kept as DER and not as objects, so every lookup decodes its own copy and callers
    // cannot change what the database holds.
    std::vector<Bytes> keyRecords;
    std::vector<Bytes> crlRecords;
    // The managers read this and the next flag on each call, so a test can switch a table off
    // while managers exist.
    bool keyEnabled = true;
    bool crlEnabled = true;
    // Counts duplicates too, so a test can see whether code under test released every manager it
    // made.
    int liveManagers = 0;
};

// Every record gets the ID 1, which does no harm here because the lookups compare names and not
// IDs.
inline Bytes keyRecordOf(const Bytes& certificate, long flags)
{
    TRVASNKeyRecord record;
    TRVDBUtility::recordIDToASN(1, record.recordID);
    // The alternative has to be selected before its value can be filled. A failed EXPECT marks the
    // running test as failed but lets the function go on.
    EXPECT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
    decode(certificate, record.entry.certificate.value());
    EXPECT_EQ(record.label.select(TRVASNLabelString::VISIBLE), 0);
    EXPECT_EQ(record.label.visibleLabel.set_value_visible("certificate"), 0);
    EXPECT_EQ(record.flags.set_value(flags), 0);
    return derOf(record);
}

inline Bytes keyRecordOf(const std::string& certificateFile, long flags)
{
    return keyRecordOf(fixtureBytes(certificateFile), flags);
}

inline Bytes crlRecordOf(const std::string& crlFile)
{
    TRVASNCRLRecord record;
    TRVDBUtility::recordIDToASN(1, record.recordID);
    decode(fixtureBytes(crlFile), record.crl);
    EXPECT_EQ(record.label.select(TRVASNLabelString::VISIBLE), 0);
    // The label is the file name, while key records all share one fixed label.
    EXPECT_EQ(record.label.visibleLabel.set_value_visible(crlFile.c_str()), 0);
    return derOf(record);
}

// Answers the two lookups the data sources make (key records by subject,
// CRL records by issuer); everything else is refused with 571004.
class MemoryDBManager : public trvtest::RefusingDBManager {
public:
    explicit MemoryDBManager(std::shared_ptr<Store> store) : m_store(store) { ++m_store->liveManagers; }
    ~MemoryDBManager() override { --m_store->liveManagers; }

    // The duplicate shares the store, so records added later are visible through both.
    TRVDBManager* duplicate() const override { return new MemoryDBManager(m_store); }

    TRVASNKeyRecordContainer* getKeyByIndex(KeyMultiIndex index, const asn_object& key) override
    {
        if (index != KEY_SUBJECT_NAME)
            refuse();
        // Names are compared by their encoding, byte for byte. The same name written with another
        // string type or letter case would not match.
        const Bytes wanted = derOf(TRVDBUtility::downcastX500name(key));
        // The container owns its elements, so deleting it also deletes the records in it.
        std::unique_ptr<TRVASNKeyRecordContainer> found(new TRVASNKeyRecordContainer(OWNERSHIP_OWNED));
        for (const Bytes& der : m_store->keyRecords) {
            std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
            decode(der, *record);
            // The record is let go only after the container has accepted it. If it does not match,
            // or push_back returns 0, the pointer still owns the record and frees it.
            if (derOf(record->getCertificate().tbsCertificate.subject) == wanted && found->push_back(record.get()))
                record.release();
        }
        // With no match this is an empty container and not null, and it belongs to the caller.
        return found.release();
    }

    // Works like the key lookup, but matches the issuer inside the CRL. Several lists of one
    // issuer all come back, in stored order.
    TRVASNCRLRecordContainer* getCRLByIndex(CRLMultiIndex index, const asn_object& key) override
    {
        if (index != CRL_ISSUER_NAME)
            refuse();
        const Bytes wanted = derOf(TRVDBUtility::downcastX500name(key));
        std::unique_ptr<TRVASNCRLRecordContainer> found(new TRVASNCRLRecordContainer(OWNERSHIP_OWNED));
        for (const Bytes& der : m_store->crlRecords) {
            std::unique_ptr<TRVASNCRLRecord> record(new TRVASNCRLRecord);
            decode(der, *record);
            if (derOf(record->crl.tbsCertList.issuer) == wanted && found->push_back(record.get()))
                record.release();
        }
        return found.release();
    }

    int isKeyEnabled() const override { return m_store->keyEnabled; }
    // Key pairs are not kept in the store, so this is 0 whatever its flags say.
    int isKeyPairEnabled() const override { return 0; }
    int isCRLEnabled() const override { return m_store->crlEnabled; }


private:
    // Shared ownership keeps the data alive until the last manager is gone, even if the test drops
    // its own pointer earlier.
    std::shared_ptr<Store> m_store;
};

}  // namespace frameworktest

#endif
