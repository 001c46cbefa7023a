/*
 * LDAPClient: one connection to a directory server through libldap.  It
 * binds with a simple bind (or anonymously), runs synchronous searches
 * without a time limit, keeps the last search result and turns failures
 * into TRVDIRExceptions with readable messages.
 *
 * The client is bound exactly when it holds a connection handle.  Only the
 * configured server is contacted: referrals are not chased.  The handle is
 * serialised by libldap; the rest of the client is not guarded, so one
 * client serves one thread at a time.
 */
#ifndef LDAPCLIENT_H
#define LDAPCLIENT_H

#include "trvbuffer.h"
#include "trvconststring.h"

#include <cstdint>
#include <ldap.h>
#include <string>

class LDAPClient {
public:
    // version: the LDAP protocol version the connection speaks, 2 or 3.
    LDAPClient(const TRVConstString& host, int32_t port, uint8_t version);
    ~LDAPClient();
    LDAPClient(const LDAPClient&) = delete;
    LDAPClient& operator=(const LDAPClient&) = delete;

    // Opens the connection and binds; a null DN and password bind
    // anonymously.  A DN with an empty or null password is refused before
    // anything is sent: servers take such a bind as anonymous (RFC 4513
    // section 5.1.2).  Failures raise TRVDIRException 576002 and leave the
    // client unbound.
    int login(const char* dn, const char* password);
    // The password is copied into a zero-terminated buffer that is wiped
    // when the call ends, however it ends.
    int login(const TRVConstString& dn, const TRVBuffer& password);
    // With unbind set, an unbind request ends the session; without it the
    // connection is closed silently.  Either way the client is then
    // unbound; the last result stays.
    int logout(int unbind);

    // scope: 0 base object, 1 one level, 2 subtree; attributes: a null-
    // terminated list.  The number of entries found.  Without a connection
    // raises 576002, a failed search 576004 (the client stays bound and
    // holds no result).
    int search(const char* base, int scope, const char* filter, char** attributes, int attributesOnly);

    // The text of code, or of getLastError when code is 0.
    const char* getErrorText(int code) const;
    // The connection's own result code while bound, else the code of the
    // last bind, unbind or search.
    int getLastError() const;

    bool isBound() const { return m_handle != nullptr; }
    LDAP* getHandle() const { return m_handle; }
    LDAPMessage* getResult() const { return m_result; }

private:
    void releaseResult();
    std::string uri() const;
    void open();
    [[noreturn]] void refuseBind(const char* dn, const char* reason);

    LDAP* m_handle;
    LDAPMessage* m_result;
    int32_t m_returnCode;
    TRVConstString m_host;
    int32_t m_port;
    uint8_t m_version;
};

#endif
