// SSLState: the protocol state of one connection, a plain record that is
// zero-filled when created and carries "TRVH" at both ends, so that a
// pointer to anything else is recognised.
#ifndef SSLSTATE_H
#define SSLSTATE_H

#include "sslcipherspec.h"

#include <cstdint>

class SSLCipher;
struct TRVContext;
class TRVKRYDigestAlgorithm;
struct SSLSessionStore;
struct SSL_C_Context;
class TRVKeyRecord;
class TRVKRYKey;
struct trv_secure_soc_record;
struct vsl_session_info;

// Socket functions of a legacy connection: (socket, buffer, length) -> the
// byte count moved, 0 when the peer closed, below 0 on failure.
typedef int (*SSLSocketFunction)(int socket, void* buffer, int length);

struct SSLState {
    char eyeCatcher[4];
    trv_secure_soc_record* socHandle;  // the owning connection; null on a legacy connection
    int32_t socket;
    uint32_t enabledProtocols;  // SSL_PROTOCOL_... bits
    uint32_t writeSeqLow;
    uint32_t readSeqLow;
    uint32_t writeSeqHigh;
    uint32_t readSeqHigh;
    unsigned char recordHeader[5];
    unsigned char headerPending;  // a header is read, its body is not yet
    int32_t v2Padding;
    unsigned char* readBuffer;
    unsigned char* readCursor;
    int32_t readBufferSize;
    int32_t readRemaining;
    int32_t writeBufferSize;
    unsigned char* writeBuffer;
    int32_t writePending;
    uint32_t writeConsumed;
    int32_t readProgress;
    int32_t writeProgress;
    SSLCipherSpec pendingSpec;
    SSLCipherSpec readSpec;
    SSLCipherSpec writeSpec;
    SSLCipher* cipher;
    SSL_C_Context* readCipherContext;
    SSL_C_Context* writeCipherContext;
    SSLSocketFunction readFunction;
    SSLSocketFunction writeFunction;
    TRVKRYDigestAlgorithm* readMacDigest;
    TRVKRYDigestAlgorithm* writeMacDigest;
    SSLSessionStore* sessionStore;
    TRVContext* context;

    // The SSL 2.0 handshake: the protocol version, side, suite and keys it
    // works with, the challenges and connection ID of the SSL 2.0 messages,
    // and the protocols configured for the connection, which a rollback to
    // SSL 2.0 is judged by: enabledProtocols is narrowed to the agreed
    // version before the SSL 2.0 handshake runs (0: take enabledProtocols).
    unsigned char versionMajor;  // 0.0 until a version is agreed
    unsigned char versionMinor;
    unsigned char isServer;
    unsigned char cipherCode[3];  // the SSL 2.0 cipher kind in use
    TRVKRYKey* peerPublicKey;     // owned
    TRVKeyRecord* ownKey;
    vsl_session_info* peerCertInfo;  // a legacy connection's peer details; null otherwise
    TRVKRYDigestAlgorithm* md5;      // the handshake's one-shot MD5
    unsigned char* challenge;        // trv_malloc'd, as the next three
    int32_t challengeLength;
    unsigned char* connectionId;
    int32_t connectionIdLength;
    unsigned char* certChallenge;
    int32_t certChallengeLength;
    int32_t premasterBad;  // server: the CLIENT-MASTER-KEY could not be used
    uint32_t configuredProtocols;
    char eyeCatcherEnd[4];
};

enum : uint32_t {
    SSL_PROTOCOL_SSLV2 = 1,
    SSL_PROTOCOL_SSLV3 = 2,
    SSL_PROTOCOL_TLSV1 = 4,
};

#endif
