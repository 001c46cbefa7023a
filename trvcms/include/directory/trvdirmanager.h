/*
 * TRVDIRManager: a directory that holds CA certificates, user certificates,
 * CRLs and ARLs under the names of their subjects or issuers.  The LDAP
 * directory plug-in implements it; connectDIR loads that plug-in.  Queries
 * return new owning containers that the caller deletes; which search
 * failures are raised and which give an empty container is the connect
 * info's error level.
 */
#ifndef TRVDIRMANAGER_H
#define TRVDIRMANAGER_H

#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"
#include "trvclassidentity.h"
#include "trvdirconnectinfo.h"

class asn_x500name;

class TRV_EXPORT TRVDIRManager {
public:
    TRVDIRManager() {}
    virtual ~TRVDIRManager();

    // A new manager for the same server with a copy of the connect info.
    virtual TRVDIRManager* duplicate() const = 0;

    virtual TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) = 0;
    virtual TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) = 0;
    virtual TRVASNCRLContainer* getARLs(const asn_x500name& issuer) = 0;
    virtual TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) = 0;

    // 1 when the server can be reached; a manager that cannot tell answers 1.
    virtual int validateConnection();

    TRV_DECLARE_ROOT_IDENTITY();

    // Loads the LDAP directory plug-in ("trvdirldap" from "trvldap.dll") and
    // returns the manager it makes for the connect info, owned by the
    // caller.  571011 when the plug-in cannot be loaded; 576001 when it
    // registers no factory or its factory answers null.
    static TRVDIRManager* connectDIR(const TRVDIRConnectInfo::LDAP& connectInfo);

protected:
    TRVDIRManager(const TRVDIRManager&) = default;
    TRVDIRManager& operator=(const TRVDIRManager&) = default;
};

#endif
