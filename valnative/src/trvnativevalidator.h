/*
 * TRVNativeValidator: the X.509 method's validator.  It keeps duplicates of
 * the method's trust points, certificate sources and CRL sources and of its
 * algorithm factory, builds chains by a depth-first issuer search from the
 * certificate up to a trust anchor, and validates each path found.
 *
 * The search skips a candidate already on the path (same certificate, or
 * same subject and key), grows no path past 32 certificates and makes at
 * most 4,096 vertices; a search stopped by a bound ends like a failed one.
 * Self-issued certificates (a CA's new key certified by its old one, and
 * back) are searched like any other.  A list that the certificate above
 * did not sign may be signed by another certificate of its issuer's name
 * that the sources or the path hold: that signer must validate to the
 * path's own trust anchor, by a search of its own without revocation
 * checks (trvvalsignersearch.h).
 * Certificates the caller gives (a chain, a target, extra candidates) are
 * checked where they lie and copied only into a built chain handed out.
 * No request throws: exceptions become codes (trvvalexceptionmap.h).
 * Wrappers of the certificates a source lends are kept from one request
 * to the next (trvvalkeptwrappers.h), so a validator answers one request
 * at a time.
 */
#ifndef TRVNATIVEVALIDATOR_H
#define TRVNATIVEVALIDATOR_H

#include "trvdatasource.h"
#include "trvpriorityset.h"
#include "trvptrcontainer.h"
#include "trvvalidator.h"
#include "trvvalkeptwrappers.h"
#include "trvvalmethod.h"
#include "trvvalvertex.h"

#include <cstddef>
#include <memory>
#include <vector>

class TRVKRYAlgorithmFactory;

class TRVNativeValidator : public TRVValidator {
public:
    typedef TRVPtrContainer<TRVPrioritySet<TRVDataSource*> > DataSourceSet;

    static const size_t MAX_PATH_LENGTH = 32;
    static const size_t MAX_SEARCH_VERTICES = 4096;

    explicit TRVNativeValidator(const TRVVALMethod::X509& method);
    TRVNativeValidator(const TRVNativeValidator& other);
    ~TRVNativeValidator() override;
    TRVNativeValidator& operator=(const TRVNativeValidator&) = delete;

    TRVValidator* duplicate() const override;
    bool isApplicable(const x509_certificate* target) const override;
    int validateCertificate(const x509_certificate& target, const TRVASNCertificateContainer* extra) override;
    int validateCertificateChain(const TRVASNCertificateContainer& chain) override;
    TRVVALChainResult buildCertificateChain(const x509_certificate& target,
                                            const TRVASNCertificateContainer* extra) override;
    TRV_DECLARE_IDENTITY();

    // Takes the certificate; a new wrapper with its extensions cached.
    virtual TRVValCert* createValCert(x509_certificate* certificate) const;
    // The same over a certificate that stays the caller's.
    virtual TRVValCert* createValCert(const x509_certificate& certificate) const;

private:
    struct Search;
    class Signers;

    void construct(const TRVPrioritySet<TRVDataSource*>& trustPoints,
                   const TRVPrioritySet<TRVDataSource*>& certificateSources,
                   const TRVPrioritySet<TRVDataSource*>& crlSources, const TRVKRYAlgorithmFactory* factory);
    int buildChain(const x509_certificate& target, const TRVASNCertificateContainer& extra,
                   TRVASNCertificateContainer* out);
    // The depth-first search from target up to one of the search's anchors.
    int findPath(const x509_certificate& target, Search& search, TRVASNCertificateContainer* out);
    std::unique_ptr<TRVValVertexList> getPotentialIssuers(const TRVValVertex& vertex, Search& search);
    void askSources(const DataSourceSet& sources, const TRVValVertex& vertex, TRVValVertexList& list,
                    Search& search);
    // Whether an anchor vertex of the list stands on this very certificate.
    static bool listed(const TRVValVertexList& list, const x509_certificate& certificate);
    static bool listed(const TRVValVertexList& list, const TRVValCert& kept);
    std::shared_ptr<TRVValCert> keptWrapper(const x509_certificate& certificate);
    void addIssuer(TRVValVertexList& list, const x509_certificate& certificate, Search& search);
    bool isAnchor(const x509_certificate& certificate);
    // wrapper, when given, is one over the certificate or a copy of its
    // DER, whose names as read are kept.
    bool isAnchor(const x509_certificate& certificate, const Search& search, const TRVValCert* wrapper = nullptr);
    int validateChain(const TRVValVertexList& path, const Search& search);
    // Whether the certificate validates up to that anchor, its revocation
    // not checked, with the given certificates as candidates too.
    bool validatesTo(const x509_certificate& certificate, const x509_certificate& anchor,
                     const std::vector<const x509_certificate*>& candidates);

    std::unique_ptr<DataSourceSet> m_trustPoints;
    std::unique_ptr<DataSourceSet> m_certificateSources;
    std::unique_ptr<DataSourceSet> m_crlSources;
    std::unique_ptr<TRVKRYAlgorithmFactory> m_factory;
    // After the factory, so that the verification objects the wrappers
    // hold end first.
    TRVValKeptWrappers m_keptWrappers;
};

#endif
