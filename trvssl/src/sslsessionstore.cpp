/*
 * Lets callers fill and read the session attached to a store without handling a missing one
 * themselves. The accessors fetch it through sessionOf, so a null store and a store without a
 * session behave alike: reads give null and writes of plain fields do nothing. Returned pointers
 * lead into the session itself and must not be used after it is replaced or destroyed.
 */
#include "sslsessionstore.h"

#include "sslerr.h"
#include "sslsession.h"
#include "trvbase.h"
#include "trvtracescope.h"

#include <new>

namespace {

const char kSource[] = "trvssl/src/sslsessionstore";

SSLSession* sessionOf(const SSLSessionStore* store)
{
    return store != nullptr ? store->session : nullptr;
}

void traceMissing(unsigned line, const char* text)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kSource, line, TRVTRACE_SSL, TRVTRACE_EXCEPTION, text);
}

// The bytes of the store's session that get and length name; a missing
// value is traced.
const unsigned char* traced(const SSLSessionStore* store, unsigned int* length,
                            const unsigned char* (SSLSession::*get)() const, uint32_t (SSLSession::*size)() const,
                            unsigned line, const char* missing)
{
    const SSLSession* session = sessionOf(store);
    // A missing session counts as length 0, which also keeps the last line from calling get on a
    // null session.
    const unsigned int n = session != nullptr ? (session->*size)() : 0;
    if (length != nullptr)
        *length = n;
    if (n == 0)
        traceMissing(line, missing);
    return n != 0 ? (session->*get)() : nullptr;
}

// Drops what the session held, then keeps a copy: 0 or SSL_ERR_NO_MEMORY.
int copyInto(SSLSession* session, const unsigned char* bytes, unsigned int length,
             void (SSLSession::*copy)(const unsigned char*, uint32_t), void (SSLSession::*release)())
{
    // Unlike the other setters, which ignore a missing session, storing a certificate or its
    // details reports it.
    if (session == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    (session->*release)();
    // The former value is released before the copy is tried, so bytes must not point into it, and
    // SSL_ERR_NO_MEMORY does not bring it back. Catching here turns the exception into a result
    // code.
    try {
        (session->*copy)(bytes, length);
    } catch (const std::bad_alloc&) {
        return SSL_ERR_NO_MEMORY;
    }
    return 0;
}

}  // namespace

const unsigned char* GetSessionID(const SSLSessionStore* store, unsigned int* length)
{
    return traced(store, length, &SSLSession::getSessionID, &SSLSession::getSessionIDLen, __LINE__,
                  "Call GetSessionID when no SessionID has been set");
}

unsigned char* GetMasterKey(SSLSessionStore* store)
{
    SSLSession* session = sessionOf(store);
    // The pointer is writable and leads to all 48 bytes of key data, so changes through it reach
    // the session directly. Before a key is stored it points at zeros and is not null.
    return session != nullptr ? session->getMasterKey() : nullptr;
}

void StoreMasterKey(SSLSessionStore* store, const unsigned char* key, unsigned int length)
{
    if (SSLSession* session = sessionOf(store); session != nullptr && length != 0)
        session->setMasterKey(key, length);
}

const unsigned char* GetPeerCert(const SSLSessionStore* store, unsigned int* length)
{
    return traced(store, length, &SSLSession::getPeerCert, &SSLSession::getPeerCertLen, __LINE__,
                  "Call GetPeerCert when no PeerCert has been set");
}

int StorePeerCert(SSLSessionStore* store, const unsigned char* cert, unsigned int length)
{
    return copyInto(sessionOf(store), cert, length, &SSLSession::copyPeerCert, &SSLSession::freePeerCert);
}

const unsigned char* GetPeerCertInfo(const SSLSessionStore* store, unsigned int* length)
{
    return traced(store, length, &SSLSession::getPeerCertInfo, &SSLSession::getPeerCertInfoLen, __LINE__,
                  "Call GetPeerCert when no PeerCert has been set");
}

int StorePeerCertInfo(SSLSessionStore* store, const unsigned char* info, unsigned int length)
{
    return copyInto(sessionOf(store), info, length, &SSLSession::copyPeerCertInfo, &SSLSession::freePeerCertInfo);
}

const unsigned char* GetSelectCipher(const SSLSessionStore* store)
{
    const SSLSession* session = sessionOf(store);
    // A session without a suite gives zero bytes, not null. The suite and the cipher kind share
    // the same storage, so the last one stored is what both getters show.
    return session != nullptr ? session->getSelectCipher() : nullptr;
}

void StoreSelectCipher(SSLSessionStore* store, const unsigned char* suite)
{
    // A null suite changes nothing, so it does not make the session complete.
    if (SSLSession* session = sessionOf(store))
        session->setSelectCipher(suite);
}

const unsigned char* GetKeyArg(const SSLSessionStore* store)
{
    const SSLSession* session = sessionOf(store);
    // This points 36 bytes into the key data and is therefore not null even when no argument was
    // stored.
    return session != nullptr ? session->getKeyArg() : nullptr;
}

void StoreKeyArg(SSLSessionStore* store, const unsigned char* keyArg, unsigned int length)
{
    // Call this after StoreMasterKey when the key is longer than 36 bytes, since such a key
    // overwrites the argument.
    if (SSLSession* session = sessionOf(store); session != nullptr && length != 0)
        session->setKeyArg(keyArg, length);
}

const unsigned char* GetCipherKind(const SSLSessionStore* store)
{
    const SSLSession* session = sessionOf(store);
    return session != nullptr ? session->getCipherKind() : nullptr;
}

void StoreCipherKind(SSLSessionStore* store, const unsigned char* kind)
{
    if (SSLSession* session = sessionOf(store))
        session->setCipherKind(kind);
}

void DestroySSLSession(SSLSessionStore* store, int freeStore)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "DestroySSLSession");
    if (store == nullptr)
        return;
    // Without freeStore the session stays attached and owned by the store, so a later call with
    // freeStore set is still needed to release both.
    store->sessionType = 0;
    if (freeStore == 0)
        return;
    // The session goes first because its pointer lives in the store.
    delete store->session;
    trv_free(store, nullptr);
}
