// A hostile certificate and CRL validated below a fixed trust anchor (the
// root of tests/data/valnative) by both validators: the certificate alone
// through the issuer search and as the chain [anchor, certificate], with
// the CRL as the one list of the CRL source.  Input: a two-byte big-endian
// length, the certificate's bytes, then the CRL's.  No request may throw.
#include "trvcmsglobal.h"
#include "trvdatasource.h"
#include "trvpkixvalidator.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

typedef std::vector<unsigned char> Bytes;

Bytes anchorDer()
{
    Bytes out;
    if (FILE* f = std::fopen(TRV_FUZZ_ANCHOR, "rb")) {
        unsigned char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

template <class T>
std::unique_ptr<T> decoded(const Bytes& der)
{
    auto object = std::make_unique<T>();
    r_buffer_t view(der.data(), der.size());
    if (object->read(view) != 0)
        return nullptr;
    return object;
}

// The anchor by its subject, the CRL (when it reads) for every name.
class FixedSource : public TRVDataSource {
public:
    FixedSource(const Bytes& certificate, const Bytes& crl) : m_certificate(certificate), m_crl(crl) {}
    TRVDataSource* duplicate() const override { return new FixedSource(m_certificate, m_crl); }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override
    {
        auto out = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
        if (auto c = decoded<x509_certificate>(m_certificate))
            if (c->tbsCertificate.subject == subject)
                out->push_back(c.release());
        return out.release();
    }
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override
    {
        return getCACertificates(subject);
    }
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override { return getCRLs(issuer); }
    TRVASNCRLContainer* getCRLs(const asn_x500name&) override
    {
        auto out = std::make_unique<TRVASNCRLContainer>(OWNERSHIP_OWNED);
        if (auto c = decoded<CertificateList>(m_crl))
            out->push_back(c.release());
        return out.release();
    }

private:
    Bytes m_certificate;
    Bytes m_crl;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Bytes anchor = anchorDer();
    if (size < 2 || anchor.empty())
        return 0;
    const size_t n = (size_t(data[0]) << 8) | data[1];
    if (n > size - 2)
        return 0;
    const Bytes certificate(data + 2, data + 2 + n);
    const Bytes crl(data + 2 + n, data + size);
    const std::unique_ptr<x509_certificate> target = decoded<x509_certificate>(certificate);
    if (!target)
        return 0;
    FixedSource trust(anchor, Bytes());
    FixedSource crls(Bytes(), crl);
    TRVPrioritySet<TRVDataSource*> t, none, r;
    t.insert(&trust);
    r.insert(&crls);
    const TRVVALMethod::X509 x509(&t, &none, &r, nullptr);
    const TRVVALMethod::PKIX pkix(&t, &none, &r, nullptr);
    TRVNativeValidator native(x509);
    TRVPKIXValidator strict(pkix);
    TRVASNCertificateContainer chain(OWNERSHIP_OWNED);
    chain.push_back(decoded<x509_certificate>(anchor).release());
    chain.push_back(decoded<x509_certificate>(certificate).release());
    for (TRVNativeValidator* v : {static_cast<TRVNativeValidator*>(&native), static_cast<TRVNativeValidator*>(&strict)}) {
        v->validateCertificate(*target, nullptr);
        v->validateCertificateChain(chain);
    }
    return 0;
}
