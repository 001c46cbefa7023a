/*
 * TRVPKCS11DataSource: the certificates of one PKCS #11 token slot as a data
 * source.  CA and user certificate queries both give the token's
 * certificates of the subject; the token keeps no CRLs, so CRL and ARL
 * queries give new, empty containers.  A failing token call (a removed
 * token among them) is raised as its TRVPKCS11Exception: the caller never
 * gets a partial list that looks complete.
 *
 * The data source owns the slot manager it is given; a copy holds a
 * duplicate of its own.
 */
#ifndef TRVPKCS11DATASOURCE_H
#define TRVPKCS11DATASOURCE_H

#include "trvdatasource.h"

class TRVSlotManager;
struct TRVPKCS11DataSourceImpl;

class TRV_EXPORT TRVPKCS11DataSource : public TRVDataSource {
public:
    // A null slot manager raises TRVException 571002 "mgrPtr is NULL".
    explicit TRVPKCS11DataSource(TRVSlotManager* slotManager);
    TRVPKCS11DataSource(const TRVPKCS11DataSource& other);
    ~TRVPKCS11DataSource() override;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    TRV_DECLARE_IDENTITY();

    TRVPKCS11DataSource& operator=(const TRVPKCS11DataSource&) = delete;

private:
    TRVPKCS11DataSourceImpl* m_impl;
};

#endif
