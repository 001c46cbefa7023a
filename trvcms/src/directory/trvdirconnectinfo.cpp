/*
 * Holds the settings for a directory connection: host, port, user DN and password, to which the
 * derived class adds a protocol version and an error level. The password is kept as a separate
 * copy marked sensitive. Copies of the object share that password buffer until one of them sets a
 * new password. Code that has only a base pointer gets a full copy through duplicate().
 */
#include "trvdirconnectinfo.h"

#include "trvtracescope.h"

namespace {

const char kSource[] = "trvcms/src/trvdirconnectinfo";

TRVBuffer sensitiveCopy(const r_buffer_t& bytes)
{
    // The view's bytes are copied into a new buffer first, so the mark applies to this copy and
    // not to the caller's bytes.
    TRVBuffer copy(bytes);
    copy.setSensitiveData();
    return copy;
}

}  // namespace

TRVDIRConnectInfo::OBJECT::OBJECT(const TRVConstString& host, int port, const TRVConstString& userDN,
                                  const r_buffer_t& password)
    : m_host(host), m_port(port), m_userDN(userDN), m_password(sensitiveCopy(password))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "TRVDIRConnectInfo::OBJECT::ctor");
}

TRVDIRConnectInfo::OBJECT::OBJECT(const OBJECT& other)
    : m_host(other.m_host), m_port(other.m_port), m_userDN(other.m_userDN), m_password(other.m_password)
{
}

TRVDIRConnectInfo::OBJECT& TRVDIRConnectInfo::OBJECT::operator=(const OBJECT& other)
{
    if (this == &other)
        return *this;
    m_port = other.m_port;
    m_password = other.m_password;
    m_host = other.m_host;
    m_userDN = other.m_userDN;
    return *this;
}

TRVDIRConnectInfo::OBJECT::~OBJECT() {}

void TRVDIRConnectInfo::OBJECT::setUserPassword(const r_buffer_t& password)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "TRVDIRConnectInfo::OBJECT::setUserPassword");
    // assign() builds a new representation that takes over the sensitivity mark of the old one, so
    // the mark need not be set again. Copies of this object still hold the previous password.
    m_password.assign(static_cast<unsigned int>(password.length), password.data);
}

TRV_DEFINE_ROOT_IDENTITY(TRVDIRConnectInfo::OBJECT, "TRVDIRConnectInfo::OBJECT")

TRVDIRConnectInfo::LDAP::LDAP(const TRVConstString& host, int port, const TRVConstString& userDN,
                              const r_buffer_t& password, LDAPVersion version, LDAPErrorLevel errorLevel)
    : OBJECT(host, port, userDN, password), m_version(version), m_errorLevel(errorLevel)
{
}

TRVDIRConnectInfo::LDAP::LDAP(const LDAP& other)
    : OBJECT(other), m_version(other.m_version), m_errorLevel(other.m_errorLevel)
{
}

TRVDIRConnectInfo::LDAP& TRVDIRConnectInfo::LDAP::operator=(const LDAP& other)
{
    if (this == &other)
        return *this;
    OBJECT::operator=(other);
    m_version = other.m_version;
    m_errorLevel = other.m_errorLevel;
    return *this;
}

TRVDIRConnectInfo::LDAP::~LDAP() {}

TRVDIRConnectInfo::OBJECT* TRVDIRConnectInfo::LDAP::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "TRVDIRConnectInfo::LDAP::duplicate");
    // The caller owns the new object.
    return new LDAP(*this);
}

TRV_DEFINE_IDENTITY(TRVDIRConnectInfo::LDAP, TRVDIRConnectInfo::OBJECT, "TRVDIRConnectInfo::LDAP")
