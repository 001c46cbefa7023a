/*
 * TRVValCert: a certificate under the X.509 method's checks.  validate runs
 * them in a fixed order against the certificate above it in the path and
 * answers with the first failure's code (0 when every check passes).  The
 * wrapper owns the certificate until the caller takes it back, or borrows
 * one that stays its caller's: a given chain is checked where it lies.
 */
#ifndef TRVVALCERT_H
#define TRVVALCERT_H

#include "crldistributionpoints.h"
#include "trvchainstate.h"
#include "trvdatasource.h"
#include "trvpriorityset.h"
#include "trvvalissuerkey.h"
#include "trvvalwrapper.h"
#include "x509_certificate.h"

#include <memory>
#include <vector>

class TRVKRYAlgorithmFactory;

class TRVValCert : public TRVValWrapper {
public:
    typedef TRVPrioritySet<TRVDataSource*> DataSources;

    // Takes the certificate (null raises TRVException 571002); with cache
    // set its extensions are cached now.
    TRVValCert(x509_certificate* certificate, int cache);
    // Over a certificate that stays the caller's and outlives the wrapper.
    TRVValCert(const x509_certificate& certificate, int cache);
    ~TRVValCert() override;

    Mapping mapExtension(const x509_Extension& extension) const override;

    virtual int validate(const TRVValCert& issuer, TRVChainState& state, const DataSources& crlSources,
                         const TRVKRYAlgorithmFactory* factory);
    virtual int validateInnerOuterSignatureAlgorithm();
    virtual int validateSignature(const TRVValCert& issuer, const TRVKRYAlgorithmFactory* factory);
    virtual int validateVersion();
    virtual int validateValidityTimeFrame();
    virtual int validateNotRevoked(const TRVValCert& issuer, TRVChainState& state, const DataSources& crlSources,
                                   const TRVKRYAlgorithmFactory* factory);
    virtual int validateNameChaining(const TRVValCert& issuer, TRVChainState& state);
    virtual int validateExtensions(const TRVValCert& issuer, TRVChainState& state);
    virtual int validateIssuerAltName();
    virtual int validateSubjectAltName();
    virtual int validateKeyUsage();
    virtual int validateBasicConstraints(TRVChainState& state);
    virtual int validateAuthorityKeyIdentifier();
    virtual int validateSubjectKeyIdentifier();
    virtual int validatePrivateKeyUsagePeriod();

    // The validity check at a given time, in seconds since 1970.
    int validateValidityTimeFrameAt(int64_t now);

    // Whether the signature over data verifies under this certificate's key
    // (for what it issued); its verification objects are kept for the
    // wrapper's life.  Raises as TRVKRYUtility::verifyData does.
    bool issuerKeyVerifies(const AlgorithmIdentifier& algorithm, const r_buffer_t& data,
                           const asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory) const;

    const x509_certificate& getCertificate() const { return *m_certificate; }
    // Hands the certificate to the caller (a borrowed one as a copy made
    // through its DER); the wrapper holds none after.
    x509_certificate* releaseCertificate();

protected:
    // The extension cache over the certificate's own extensions.
    void cacheOwnExtensions();

private:
    int validateAltName(TRVASNOID::Type type, int code);
    // The directory names of the full names of the distribution points.
    static std::vector<const asn_x500name*> distributionPointNames(const CRLDistributionPoints& points);
    // Basic constraints present with cA true.
    bool isCA() const;
    // 575032 when a list the source has for name, issued by this
    // certificate's issuer, passes its checks and lists this certificate.
    // consulted is set when the source answers.
    int revokedBy(TRVDataSource* source, const asn_x500name& name, bool ca, const TRVValCert& issuer,
                  const TRVKRYAlgorithmFactory* factory, bool& consulted) const;

    std::unique_ptr<x509_certificate> m_owned;   // null for a borrowed certificate
    const x509_certificate* m_certificate;
    mutable std::unique_ptr<TRVValIssuerKey> m_issuerKey;
};

#endif
