/*
 * TRVDIRConnectInfo: what a directory server is reached with.  The scope
 * class holds the connect-info classes and their two one-byte enumerations.
 *
 * Connect infos are value objects; copies share the password buffer, which
 * is marked sensitive so its bytes are wiped when the last holder goes.
 */
#ifndef TRVDIRCONNECTINFO_H
#define TRVDIRCONNECTINFO_H

#include "trvbuffer.h"
#include "trvclassidentity.h"
#include "trvconststring.h"

class TRV_EXPORT TRVDIRConnectInfo {
public:
    enum LDAPVersion : unsigned char {
        LDAPVERSION_2 = 0,
        LDAPVERSION_3 = 1  // every other value means version 2
    };
    enum LDAPErrorLevel : unsigned char {
        ERRORLEVEL_STRICT = 0,                 // every search failure is raised
        ERRORLEVEL_IGNORE_NO_SUCH_OBJECT = 1,  // LDAP result 32 gives an empty result
        ERRORLEVEL_IGNORE_ALL = 2              // so does every value above 2
    };

    TRVDIRConnectInfo() {}
    ~TRVDIRConnectInfo() {}

    class OBJECT;
    class LDAP;
};

class TRV_EXPORT TRVDIRConnectInfo::OBJECT {
public:
    // An empty user DN means an anonymous bind.
    OBJECT(const TRVConstString& host, int port, const TRVConstString& userDN, const r_buffer_t& password);
    OBJECT(const OBJECT& other);
    OBJECT& operator=(const OBJECT& other);
    virtual ~OBJECT();

    virtual OBJECT* duplicate() const = 0;
    TRV_DECLARE_ROOT_IDENTITY();

    // Empty input leaves the password unchanged.
    void setUserPassword(const r_buffer_t& password);

    const TRVConstString& getHost() const { return m_host; }
    int getPort() const { return m_port; }
    const TRVConstString& getUserDN() const { return m_userDN; }
    const TRVBuffer& getUserPassword() const { return m_password; }

private:
    TRVConstString m_host;
    int m_port;
    TRVConstString m_userDN;
    TRVBuffer m_password;
};

class TRV_EXPORT TRVDIRConnectInfo::LDAP : public TRVDIRConnectInfo::OBJECT {
public:
    LDAP(const TRVConstString& host, int port, const TRVConstString& userDN, const r_buffer_t& password,
         LDAPVersion version, LDAPErrorLevel errorLevel);
    LDAP(const LDAP& other);
    LDAP& operator=(const LDAP& other);
    ~LDAP() override;

    OBJECT* duplicate() const override;
    TRV_DECLARE_IDENTITY();

    LDAPVersion getLDAPVersion() const { return m_version; }
    LDAPErrorLevel getLDAPErrorLevel() const { return m_errorLevel; }

private:
    LDAPVersion m_version;
    LDAPErrorLevel m_errorLevel;
};

#endif
