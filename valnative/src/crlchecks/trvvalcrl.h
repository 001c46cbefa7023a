/*
 * TRVValCRL: a revocation list under test together with the cache of its
 * extensions.  validate answers 0 only when the list passes every check of
 * its own (issuer key, signature, dates, version, extensions, issuing
 * distribution point) and lists the certificate; any other answer means
 * that this list does not revoke it.
 */
#ifndef TRVVALCRL_H
#define TRVVALCRL_H

#include "certificatelist.h"
#include "trvvalwrapper.h"

#include <cstdint>
#include <memory>

class TRVKRYAlgorithmFactory;
class TRVValCert;

class TRVValCRL : public TRVValWrapper {
public:
    // Takes the list (null raises TRVException 571002).
    explicit TRVValCRL(CertificateList* crl);
    ~TRVValCRL() override;

    Mapping mapExtension(const x509_Extension& extension) const override;

    // name: the directory name under which the list was asked for.
    virtual int validate(const TRVValCert& certificate, const TRVValCert& issuer, const asn_x500name& name,
                         const TRVKRYAlgorithmFactory* factory);
    virtual int validateNameChaining(const TRVValCert& issuer);
    virtual int validateInnerOuterSignatureAlgorithm();
    virtual int validateSignature(const TRVValCert& issuer, const TRVKRYAlgorithmFactory* factory);
    virtual int validateValidityTimeFrame();
    virtual int validateVersion();
    virtual int validateCertificateListed(const TRVValCert& certificate);
    virtual int validateExtensions(const asn_x500name& name);
    virtual int validateIssuerAltName();
    virtual int validateIssuingDistributionPoint(const asn_x500name& name);

    // The date checks at a given time, in seconds since 1970.
    int validateValidityTimeFrameAt(int64_t now);
    int validateCertificateListedAt(const TRVValCert& certificate, int64_t now);

    const CertificateList& getCRL() const { return *m_crl; }

private:
    std::unique_ptr<CertificateList> m_crl;
};

#endif
