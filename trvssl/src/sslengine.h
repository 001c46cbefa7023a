// What the environment and connection handles, and the legacy vsl_ and
// zuvo_ functions, ask of the key context and the protocol engine, and
// nothing else: neither touches a TRVContext, an SSLState or a session
// store itself.  One engine serves the process; tests put a double in its
// place.
//
// Codes are engine codes (sslerr.h).  Every call but newContext,
// deleteContext and cms_getDN returns its failures; those throw as the key
// context's constructor and destructor do (a TRVException, exhausted memory
// or an int engine code), and their callers catch.
#ifndef SSLENGINE_H
#define SSLENGINE_H

#include "trvssl.h"

#include <cstdint>

class TRVBuffer;
class r_buffer_t;

// Where the key context finds its key database.  Strings are borrowed for
// the length of the call.
struct KeyFileInfo {
    const char* keyFileName;
    const char* keyFilePassword;
};

// The directory for CRLs: mode 1 uses it, mode 2 switches peer
// certificate validation off and needs no server.
struct LDAPInfo {
    const char* server;
    int32_t port;
    const char* user;
    const char* password;
    uint8_t mode;
};

struct SessionCacheInfo {
    int32_t v2SessionTimeout;
    int32_t v3SessionTimeout;
    int32_t v2CacheSize;
    int32_t v3CacheSize;
};

// What the handles read of a connection's engine state.
struct SSLStateFacts {
    uint8_t versionMajor = 0;  // 2 or 3 once agreed, else 0
    uint8_t versionMinor = 0;
    uint8_t cipherCode[3] = {0, 0, 0};
    uint32_t enabledProtocols = 0;  // bit 0 SSL 2.0, bit 1 SSL 3.0, bit 2 TLS 1.0
    bool isServer = false;
    bool stepUpApproved = false;
    bool handshakeComplete = false;  // established, no handshake under way
};

class SSLEngine {
public:
    virtual ~SSLEngine();

    // The key context of an environment (environment may be null).
    virtual TRVContext* newContext(const KeyFileInfo& keyFile, const LDAPInfo* ldap,
                                   const SessionCacheInfo& sessionCache, trv_environment_handle environment) = 0;
    virtual void deleteContext(TRVContext* context) = 0;
    // Installs an application session cache in the context's cache.
    virtual int sidCacheUserSet(TRVContext* context, const trv_sid_cache_callbacks* callbacks, int id) = 0;
    // The certificate data of a key label: the array stays the key record's
    // or the connection's (connection may be null).
    virtual int cms_getCertByLabel(TRVContext* context, const char* label, trv_cert_data_element** elements,
                                   unsigned* count, trv_secure_soc_handle connection) = 0;
    virtual int cms_validatePassword(TRVContext* context, const char* label, const char* password) = 0;

    // A connection's engine state, from creation to destruction (free 0
    // resets it for a new handshake, 1 frees it).
    virtual SSLState* SSLV3_Create(int socket, int enabledProtocols) = 0;
    virtual void SSLV3_Destroy(SSLState* state, int free) = 0;
    virtual SSLStateFacts facts(const SSLState* state) = 0;
    virtual void setContext(SSLState* state, TRVContext* context) = 0;
    virtual int ssl_InitCipherSuites(const char* v3CipherSpecs, const char* v2CipherSpecs, SSLState* state) = 0;
    // Gives the state its session store over the context's cache, its
    // connection, the peer's identifier and its side.
    virtual int attachConnection(SSLState* state, trv_secure_soc_handle connection, uint32_t peerAddress,
                                 bool isServer) = 0;
    virtual int cms_setSSLInfo(const char* label, int checkValidity, SSLState* state) = 0;
    // The MD5 and SHA-1 objects every handshake hashes through.
    virtual int createHandshakeHashes(SSLState* state) = 0;

    // Handshakes and records.
    virtual int SSLV3_Handshake(SSLState* state, int handshakeType) = 0;
    virtual int ssl_CreateStepUpCipherSuites(SSLState* state, const char* v3CipherSpecs) = 0;
    virtual int SendV3ClientHello(SSLState* state) = 0;
    virtual int SendV3HelloRequest(SSLState* state) = 0;
    virtual int SSL_Receive(SSLState* state, char* buffer, int size) = 0;
    virtual int SSLV3_Write(SSLState* state, const char* data, int size, int contentType) = 0;
    virtual int SSL_Read(SSLState* state, char* buffer, int size) = 0;
    virtual int SSL_Write(SSLState* state, const char* data, int size) = 0;
    // Best effort, on an established SSL 3.0 or TLS connection being closed.
    virtual void SSLV3_SendCloseNotify(SSLState* state) = 0;

    // The connection's session in the session store.
    virtual const unsigned char* GetSessionID(SSLState* state, int* length) = 0;
    virtual bool isNewSession(SSLState* state) = 0;
    virtual const unsigned char* GetPeerCert(SSLState* state, int* length) = 0;
    // Removes the sessions of the store's peer address, or the session of an ID.
    virtual int sidCacheDeleteEntry(SSLState* state, int sessionType) = 0;
    virtual int sidCacheDeleteEntry(SSLState* state, const unsigned char* id, int length, int sessionType) = 0;

    // Certificate data and Base64 of the bridge to the core library.
    virtual int cms_getNewCertData(const unsigned char* der, unsigned length, trv_cert_data_element** elements,
                                   unsigned* count) = 0;
    virtual void cms_freeNewCertData(trv_cert_data_element* elements, unsigned count) = 0;
    virtual int cms_encodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) = 0;
    virtual int cms_decodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) = 0;

    // What a connection of the legacy interface asks besides; the library's
    // own answers are in sslenginelegacy.cpp.
    // The application's socket functions, which carry the connection.
    virtual void setSocketFunctions(SSLState* state, vsl_io_function read, vsl_io_function write);
    // A new zero-filled peer details record in the state, in place of an
    // earlier one; null when memory runs out.
    virtual vsl_session_info* newPeerCertInfo(SSLState* state);
    // The record of a resumed session filled from the session's cached
    // details: 0, or a code with the record's strings left null.
    virtual int restorePeerCertInfo(SSLState* state);
    // A trv_malloc copy of the subject name of a key label (null: the
    // default key), or null; may throw as the key records do.
    virtual char* cms_getDN(TRVContext* context, const char* label);
    virtual int cms_getCertDNData(zuvo_cert_dn_data* record, const r_buffer_t& der);
    virtual int cms_freeCertDNData(zuvo_cert_dn_data* record);
};

// The engine in use.
SSLEngine& ssl_engine();

// Puts an engine in place (null: the library's own) and returns the one it
// replaces; for tests, while no handle is open.
SSLEngine* ssl_setEngine(SSLEngine* engine);

#endif
