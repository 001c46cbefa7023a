/*
 * LDAPDIRManager: the directory of CA certificates, user certificates,
 * CRLs and ARLs on an LDAP server, found under the subject's (or issuer's)
 * own entry.  Each manager has one client, bound on first use and kept
 * bound between calls; a search that lost its connection is sent once
 * more over a new one.  Which failures reach the caller and which give an
 * empty container is the connect info's error level.
 *
 * Calls on one manager must not overlap; duplicate gives an independent
 * manager with a connection of its own.
 */
#ifndef LDAPDIRMANAGER_H
#define LDAPDIRMANAGER_H

#include "ldapclient.h"
#include "trvdirexception.h"
#include "trvdirmanager.h"

#include <memory>

class LDAPSearchResults;
class asn_object;

class LDAPDIRManager : public TRVDIRManager {
public:
    explicit LDAPDIRManager(const TRVDIRConnectInfo::LDAP& connectInfo);
    // A copy of the connect info and a client of its own, unbound.
    LDAPDIRManager(const LDAPDIRManager& other);
    ~LDAPDIRManager() override;
    LDAPDIRManager& operator=(const LDAPDIRManager&) = delete;

    TRVDIRManager* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    // Binds (a failure is raised as it is) and unbinds again: 1.
    int validateConnection() override;
    TRV_DECLARE_IDENTITY();

    // Whether a failed search may be sent again over a new connection.
    static bool isRetryableError(int code);
    // Decodes one stored value into the object: DER, or printable text
    // "{ASN}" or "{Asn}" and hexadecimal digits; false for other text,
    // which is skipped.  A value that does not decode raises.
    static bool decodeValue(const TRVBuffer& value, asn_object& object);
    // Every value of the attribute in every entry, in order, decoded into
    // the container; the first value that does not decode raises.
    static void readCertificates(LDAPSearchResults& results, const char* attribute,
                                 TRVASNCertificateContainer& container);
    static void readRevocationLists(LDAPSearchResults& results, const char* attribute, TRVASNCRLContainer& container);

private:
    void createClient();
    void bindClient();
    // The client, or TRVDIRException 576002 when it could not be made.
    LDAPClient& requireClient();
    int searchAttribute(const char* base, const char* attribute, int scope);
    template <class Item, class Container>
    static void readValues(LDAPSearchResults& results, const char* attribute, Container& container);
    void getCertificates(const char* base, const char* attribute, TRVASNCertificateContainer& container, int scope);
    void getRevocationLists(const char* base, const char* attribute, TRVASNCRLContainer& container);
    template <class Container>
    Container* query(const char* operation, const asn_x500name& name, const char* attribute, int scope);
    bool shouldThrow(const TRVDIRException& e) const;

    std::unique_ptr<TRVDIRConnectInfo::LDAP> m_connectInfo;
    std::unique_ptr<LDAPClient> m_client;
};

#endif
