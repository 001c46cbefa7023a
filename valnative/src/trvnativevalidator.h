/*
 * TRVNativeValidator: the X.509 method's validator.  It keeps duplicates of
 * the method's trust points, certificate sources and CRL sources and of its
 * algorithm factory, builds chains by a depth-first issuer search from the
 * certificate up to a trust anchor, and validates each path found.
 *
 * The search skips a candidate already on the path (same certificate, or
 * same subject and key), grows no path past 32 certificates and makes at
 * most 4,096 vertices; a search stopped by a bound ends like a failed one.
 * Certificates the caller gives (a chain, a target, extra candidates) are
 * checked where they lie and copied only into a built chain handed out.
 * No request throws: exceptions become codes (trvvalexceptionmap.h).
 */
#ifndef TRVNATIVEVALIDATOR_H
#define TRVNATIVEVALIDATOR_H

#include "trvdatasource.h"
#include "trvpriorityset.h"
#include "trvptrcontainer.h"
#include "trvvalidator.h"
#include "trvvalmethod.h"
#include "trvvalvertex.h"

#include <cstddef>
#include <memory>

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

    void construct(const TRVPrioritySet<TRVDataSource*>& trustPoints,
                   const TRVPrioritySet<TRVDataSource*>& certificateSources,
                   const TRVPrioritySet<TRVDataSource*>& crlSources, const TRVKRYAlgorithmFactory* factory);
    int buildChain(const x509_certificate& target, const TRVASNCertificateContainer& extra,
                   TRVASNCertificateContainer* out);
    std::unique_ptr<TRVValVertexList> getPotentialIssuers(const TRVValVertex& vertex,
                                                          const TRVASNCertificateContainer& extra, Search& search);
    void askSources(const DataSourceSet& sources, const TRVValVertex& vertex, TRVValVertexList& list,
                    Search& search);
    void addIssuer(TRVValVertexList& list, x509_certificate* certificate, Search& search);
    void addIssuer(TRVValVertexList& list, const x509_certificate& certificate, Search& search);
    int isAnchor(const x509_certificate& certificate);
    int validateChain(const TRVValVertexList& path) const;

    std::unique_ptr<DataSourceSet> m_trustPoints;
    std::unique_ptr<DataSourceSet> m_certificateSources;
    std::unique_ptr<DataSourceSet> m_crlSources;
    std::unique_ptr<TRVKRYAlgorithmFactory> m_factory;
};

#endif
