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

    // Legacy connections: the peer details record handed to the
    // application, owned by the state (null on a connection handle's).
    vsl_session_info* peerCertInfo;
    char eyeCatcherEnd[4];
};

enum : uint32_t {
    SSL_PROTOCOL_SSLV2 = 1,
    SSL_PROTOCOL_SSLV3 = 2,
    SSL_PROTOCOL_TLSV1 = 4,
};

#endif
