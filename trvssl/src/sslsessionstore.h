// SSLSessionStore: a connection's link to the session-ID cache, carrying
// the connection's own copy of its session, and the accessors through which
// the handshakes fill and read that session.  The API allocates the store
// zeroed with trv_calloc.
#ifndef SSLSESSIONSTORE_H
#define SSLSESSIONSTORE_H

#include <cstdint>

class SSLSession;
class SSLSIDCache;

struct SSLSessionStore {
    int32_t sessionType;      // 20 or 30; set by each lookup
    int32_t newSession;       // 1: a new session is built; 0: session is a resumed copy
    int32_t mayStore;         // 1: the new session may go into the cache
    unsigned char peerAddress[4];
    int32_t sessionIdHit;     // SSL 2.0 client: SERVER-HELLO's session-ID-hit byte
    SSLSession* session;      // owned
    SSLSIDCache* cache;       // the key context's; not owned
};

// Reads of the store's session give null and 0 without one; a missing ID
// or certificate is also reported in the trace.
const unsigned char* GetSessionID(const SSLSessionStore* store, unsigned int* length);
unsigned char* GetMasterKey(SSLSessionStore* store);
void StoreMasterKey(SSLSessionStore* store, const unsigned char* key, unsigned int length);
const unsigned char* GetPeerCert(const SSLSessionStore* store, unsigned int* length);
// Replaces the certificate by a copy (none for length 0): 0 or SSL_ERR_NO_MEMORY.
int StorePeerCert(SSLSessionStore* store, const unsigned char* cert, unsigned int length);
const unsigned char* GetPeerCertInfo(const SSLSessionStore* store, unsigned int* length);
int StorePeerCertInfo(SSLSessionStore* store, const unsigned char* info, unsigned int length);
const unsigned char* GetSelectCipher(const SSLSessionStore* store);
void StoreSelectCipher(SSLSessionStore* store, const unsigned char* suite);
const unsigned char* GetKeyArg(const SSLSessionStore* store);
void StoreKeyArg(SSLSessionStore* store, const unsigned char* keyArg, unsigned int length);
const unsigned char* GetCipherKind(const SSLSessionStore* store);
void StoreCipherKind(SSLSessionStore* store, const unsigned char* kind);

// Clears the store's session type; with freeStore set also destroys its
// session and frees the store.
void DestroySSLSession(SSLSessionStore* store, int freeStore);

#endif
