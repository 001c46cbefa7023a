// LDAPDataSource: a directory as a data source of the validators.  Every
// query goes to the directory manager unchanged; a copy holds a duplicate
// of the manager of its own, so copies never share a connection.
#ifndef SSLDATASRCLDAP_H
#define SSLDATASRCLDAP_H

#include "trvdatasource.h"

#include <memory>

class TRVDIRManager;

class LDAPDataSource : public TRVDataSource {
public:
    // Takes ownership of the manager; null raises 571002 "dirMgrPtr is NULL".
    explicit LDAPDataSource(TRVDIRManager* manager);
    LDAPDataSource(const LDAPDataSource& other);
    ~LDAPDataSource() override;
    LDAPDataSource& operator=(const LDAPDataSource&) = delete;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    TRV_DECLARE_IDENTITY();

private:
    std::unique_ptr<TRVDIRManager> m_manager;
};

#endif
