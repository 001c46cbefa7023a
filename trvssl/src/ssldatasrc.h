// MemoryDataSource: certificates and CRLs read once from the key database,
// held in memory and served to the validators by subject or issuer name.
// Copies share one read-only store, so the validators' duplicates cost a
// reference each; the last copy to go frees the store.  Every answer is a
// new owning container of fresh copies, empty (never null) when nothing
// matches.
#ifndef SSLDATASRC_H
#define SSLDATASRC_H

#include "trvdatasource.h"

class MemoryDataSource : public TRVDataSource {
public:
    // Takes ownership of both containers; either may be null.
    MemoryDataSource(TRVASNCertificateContainer* certificates, TRVASNCRLContainer* crls);
    MemoryDataSource(const MemoryDataSource& other);
    ~MemoryDataSource() override;
    MemoryDataSource& operator=(const MemoryDataSource&) = delete;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    TRV_DECLARE_IDENTITY();

private:
    struct Store;
    Store* m_store;
};

#endif
