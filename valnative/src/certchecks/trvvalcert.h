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
#include "generalsubtrees.h"
#include "trvchainstate.h"
#include "trvdatasource.h"
#include "trvpriorityset.h"
#include "trvvalissuerkey.h"
#include "trvvalwrapper.h"
#include "x509_certificate.h"

#include <memory>
#include <vector>

class TRVKRYAlgorithmFactory;
class TRVValCRL;

class TRVValCert : public TRVValWrapper {
public:
    typedef TRVPrioritySet<TRVDataSource*> DataSources;

    // Takes the certificate (null raises TRVException 571002); with cache
    // set its extensions are cached now.
    TRVValCert(x509_certificate* certificate, bool cache);
    // Over a certificate that stays the caller's and outlives the wrapper.
    TRVValCert(const x509_certificate& certificate, bool cache);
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
    // Name constraints, whether marked critical or not: every certificate
    // but a self-issued one above the last is tested against the path's
    // names; a CA's own constraints join them for those below it.
    virtual int enforceNameConstraints(TRVChainState& state);
    virtual int updateNameConstraintsState(TRVChainState& state);
    virtual int validateGeneralSubtrees(const GeneralSubtrees& subtrees);
    // Explicit policy as RFC 5280 6.1 has it at its default inputs: from
    // the position a requireExplicitPolicy sets on, the certificates below
    // the trust anchor must share a policy (mapped as their CAs map it),
    // whether the extensions are marked critical or not.  Narrows the
    // path's valid policies by this certificate's (not the anchor's);
    // 575055 when a policy is required and none is left.
    virtual int validateExplicitPolicy(TRVChainState& state);

    // The validity check at a given time, in seconds since 1970.
    int validateValidityTimeFrameAt(int64_t now);

    // Whether the signature over data verifies under this certificate's key
    // (for what it issued); its verification objects are kept for the
    // wrapper's life.  Raises as TRVKRYUtility::verifyData does.
    bool issuerKeyVerifies(const asn_object& signedObject, const AlgorithmIdentifier& algorithm,
                           const asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory) const;

    const x509_certificate& getCertificate() const { return *m_certificate; }
    bool isSelfIssued() const;
    // The names and the subject public key info as read (trvvalsignedpart.h),
    // each found on its first question and kept while the wrapper holds the
    // certificate: a search and the checks of one path ask for them again
    // and again.  publicKeyInfoRead raises as publicKeyInfoBytes does.
    r_buffer_t subjectRead() const;
    r_buffer_t issuerRead() const;
    r_buffer_t publicKeyInfoRead() const;
    // Hands the certificate to the caller (a borrowed one as a copy made
    // through its DER); the wrapper holds none after.
    x509_certificate* releaseCertificate();

protected:
    // The extension cache over the certificate's own extensions.
    void cacheOwnExtensions();
    // This certificate's requireExplicitPolicy, when it has one, sets the
    // position from which a policy is required.
    void noteRequireExplicitPolicy(TRVChainState& state);
    // The policy identifiers of the certificate policies, each a plain
    // policy; empty without the extension.
    TRVPolicySet assertedPolicies() const;

private:
    int validateAltName(TRVASNOID::Type type, int code);
    // 575047 when the permitted names do not permit name, 575048 when the
    // excluded names exclude it.
    static int testName(TRVChainState& state, const GeneralName& name);
    // The version field's value (0 for version 1).
    int64_t version() const;
    // The directory names of the distribution points' full names, and the
    // names of those named relative to this certificate's issuer (kept in
    // made).
    std::vector<const asn_x500name*> distributionPointNames(const CRLDistributionPoints& points,
                                                            std::vector<std::unique_ptr<asn_x500name> >& made) const;
    // Basic constraints present with cA true.
    bool isCA() const;
    struct Lookup;
    // 575032 when a list the source has for the lookup's name, issued by
    // this certificate's issuer, passes its checks and lists this
    // certificate.  The lookup notes whether the source answered and how
    // many lists of this issuer it gave.
    int revokedBy(TRVDataSource* source, Lookup& lookup) const;
    // Whether the list passes its checks and lists this certificate,
    // signed by the issuer above or by another signer the state's search
    // finds for it.
    bool listRevokes(TRVValCRL& list, const Lookup& lookup) const;

    std::unique_ptr<x509_certificate> m_owned;   // null for a borrowed certificate
    const x509_certificate* m_certificate;
    // What the *Read questions found, and the signature algorithms the
    // algorithm check compares; a view kept only once had.
    struct Kept {
        r_buffer_t bytes;
        bool have = false;
    };
    struct Read {
        Kept subject, issuer, publicKeyInfo, innerAlgorithm, outerAlgorithm;
    };
    r_buffer_t keptRead(Kept& kept, r_buffer_t (*find)(const x509_certificate&)) const;
    mutable Read m_read;
    // The validity period in seconds, read on the first check: a kept CA's
    // is checked by every request.  Kept only once both times were read.
    struct Seconds {
        int64_t notBefore = 0;
        int64_t notAfter = 0;
        bool have = false;
    };
    Seconds m_validity;
    mutable std::unique_ptr<TRVValIssuerKey> m_issuerKey;
};

#endif
