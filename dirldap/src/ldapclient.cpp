/*
 * Carries a libldap handle through its life: login ends an earlier session, makes a handle and
 * binds it, search runs over it and logout gives it up. The outcome of opening, binding, unbinding
 * and searching is kept in m_returnCode, from which the error messages are built, so it has to be
 * set before an exception is made. A failed login frees its handle before it throws, while a
 * failed search leaves the handle in place.
 */
#include "ldapclient.h"

#include "trvdirexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <cstring>
#include <string.h>
#include <vector>

namespace {

const char kSource[] = "dirldap/src/ldapclient";

std::string text(const TRVConstString& s)
{
    return std::string(s.data(), s.length());
}

// A copy of secret bytes that is wiped when it goes.
class WipedText {
public:
    WipedText(const unsigned char* bytes, size_t length) : m_bytes(bytes, bytes + length) { m_bytes.push_back(0); }
    ~WipedText() { explicit_bzero(m_bytes.data(), m_bytes.size()); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    const char* c_str() const { return reinterpret_cast<const char*>(m_bytes.data()); }

private:
    std::vector<unsigned char> m_bytes;
};

}  // namespace

// Only stores the settings; no handle exists until login.
LDAPClient::LDAPClient(const TRVConstString& host, int32_t port, uint8_t version)
    : m_handle(nullptr), m_result(nullptr), m_returnCode(0), m_host(host), m_port(port), m_version(version)
{
    const std::string name = "LDAPClient(" + text(host) + " , " + std::to_string(port) + " , " +
                             std::to_string(version) + " )";
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, name.c_str());
}

// The result is freed separately because logout leaves it alone.
LDAPClient::~LDAPClient()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "~LDAPClient()");
    releaseResult();
    logout(1);
}

void LDAPClient::releaseResult()
{
    if (m_result != nullptr)
        ldap_msgfree(m_result);
    m_result = nullptr;
}

// ldap://host:port, an IPv6 literal in brackets (RFC 3986 section 3.2.2).
std::string LDAPClient::uri() const
{
    std::string host = text(m_host);
    if (host.find(':') != std::string::npos && host[0] != '[')
        host = "[" + host + "]";
    return "ldap://" + host + ":" + std::to_string(m_port);
}

// A handle for the server, speaking the client's protocol version and
// following no referral; libldap connects on the first request.
void LDAPClient::open()
{
    LDAP* handle = nullptr;
    m_returnCode = ldap_initialize(&handle, uri().c_str());
    if (m_returnCode == LDAP_SUCCESS && handle != nullptr) {
        // libldap reads this option through a pointer to int, so the one-byte member is copied
        // into an int first.
        const int version = m_version;
        if (ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
            ldap_set_option(handle, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS)
            m_returnCode = LDAP_LOCAL_ERROR;
    } else if (m_returnCode == LDAP_SUCCESS) {
        // Success without a handle is turned into an error code, so that the check below treats it
        // as a failure.
        m_returnCode = LDAP_NO_MEMORY;
    }
    if (m_returnCode != LDAP_SUCCESS) {
        // The handle has not reached m_handle yet, so nothing else would free it. For the same
        // reason getErrorText(0) reads m_returnCode here.
        if (handle != nullptr)
            ldap_destroy(handle);
        throw TRVDIRException(kSource, __LINE__, TRVDIR_ERR_DIR_OPEN_FAILED,
                              ("Cannot open connection to LDAP server:  " + text(m_host) + ":" +
                               std::to_string(m_port) + ".  ldap_init() returned " + getErrorText(0))
                                  .c_str());
    }
    m_handle = handle;
}

// The message quotes m_returnCode, so callers set it first.
void LDAPClient::refuseBind(const char* dn, const char* reason)
{
    throw TRVDIRException(kSource, __LINE__, TRVDIR_ERR_DIR_OPEN_FAILED,
                          ("Cannot bind to LDAP server, " + text(m_host) + " userDN=" + (dn ? dn : "") +
                           " ldap_simple_bind() rc=" + std::to_string(m_returnCode) + ". " + reason)
                              .c_str());
}

int LDAPClient::login(const char* dn, const char* password)
{
    const std::string name = std::string("LDAPClient::login(") + (dn ? dn : "") + ")";
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, name.c_str());
    // Comes before the checks, so a refused login also leaves the client unbound, and open cannot
    // overwrite a live handle.
    logout(1);
    // The DN "cn=a" with password "" stops here; a null or empty DN passes, with or without a
    // password.
    if (dn != nullptr && dn[0] != '\0' && (password == nullptr || password[0] == '\0')) {
        m_returnCode = LDAP_PARAM_ERROR;
        refuseBind(dn, "A user DN needs a password: an empty one would bind anonymously.");
    }
    open();
    berval credentials;
    // The cast is there because bv_val is not a pointer to const; a null password goes with length
    // 0.
    credentials.bv_val = const_cast<char*>(password);
    credentials.bv_len = password != nullptr ? std::strlen(password) : 0;
    m_returnCode = ldap_sasl_bind_s(m_handle, dn, LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    if (m_returnCode != LDAP_SUCCESS) {
        // Frees the handle even though the bind failed. Its return value is not stored, so
        // m_returnCode still holds the bind's error for the message.
        ldap_unbind_ext_s(m_handle, nullptr, nullptr);
        // Must be null before refuseBind: getErrorText(0) would otherwise query the freed handle,
        // and the destructor would free it again.
        m_handle = nullptr;
        refuseBind(dn, getErrorText(0));
    }
    return 0;
}

// Both copies are locals that live until the inner login returns, so the pointers passed to it
// stay valid. An empty DN arrives as "" rather than null, which the inner login's check treats
// alike.
int LDAPClient::login(const TRVConstString& dn, const TRVBuffer& password)
{
    const WipedText secret(password.getValue(), password.getLength());
    const std::string name = text(dn);
    return login(name.c_str(), secret.c_str());
}

// Does nothing without a handle, which lets login and the destructor call it unconditionally. Both
// libldap calls free the handle, so the pointer is cleared either way; only the unbind request
// updates m_returnCode.
int LDAPClient::logout(int unbind)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "LDAPClient::logout()");
    if (m_handle != nullptr) {
        if (unbind)
            m_returnCode = ldap_unbind_ext_s(m_handle, nullptr, nullptr);
        else
            ldap_destroy(m_handle);
    }
    m_handle = nullptr;
    return 0;
}

int LDAPClient::search(const char* base, int scope, const char* filter, char** attributes, int attributesOnly)
{
    // Done before anything can fail, so no failure leaves the previous search's result behind.
    releaseResult();
    if (m_handle == nullptr)
        throw TRVDIRException(kSource, __LINE__, TRVDIR_ERR_DIR_OPEN_FAILED,
                              ("LDAP server " + text(m_host) + " did not bind").c_str());
    // Joining base and filter into the trace text requires that neither is null.
    const std::string name = std::string("LDAPClient::search( -b ") + base + "  " + filter + " )";
    TRVTraceScope traceScope(kSource, __LINE__, TRVTRACE_DIR, name.c_str());
    LDAPMessage* result = nullptr;
    // The three null arguments are the server controls, the client controls and the timeout;
    // LDAP_NO_LIMIT is the number of entries asked for.
    m_returnCode = ldap_search_ext_s(m_handle, base, scope, filter, attributes, attributesOnly, nullptr, nullptr,
                                     nullptr, LDAP_NO_LIMIT, &result);
    if (m_returnCode != LDAP_SUCCESS) {
        // libldap can hand back a partial result along with an error, for instance when a size
        // limit is exceeded, and it still has to be freed.
        if (result != nullptr)
            ldap_msgfree(result);
        throw TRVDIRException(kSource, __LINE__, TRVDIR_ERR_QUERY_ENTRY_FAILED,
                              ("Error searching LDAP server. ldap_search_st() rc=" + std::to_string(m_returnCode) +
                               ". " + getErrorText(0))
                                  .c_str());
    }
    m_result = result;
    return ldap_count_entries(m_handle, m_result);
}

// As 0 stands for the last error, the text for success appears only when that is 0 too.
const char* LDAPClient::getErrorText(int code) const
{
    return ldap_err2string(code != 0 ? code : getLastError());
}

int LDAPClient::getLastError() const
{
    int code = m_returnCode;
    // If the handle cannot supply its code, the stored one is used again.
    if (m_handle != nullptr && ldap_get_option(m_handle, LDAP_OPT_RESULT_CODE, &code) != LDAP_OPT_SUCCESS)
        code = m_returnCode;
    return code;
}
