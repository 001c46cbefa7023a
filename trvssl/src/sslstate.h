// SSLState: the protocol state of one connection, a plain record that is
// zero-filled when created and carries "TRVH" at both ends, so that a
// pointer to anything else is recognised.
#ifndef SSLSTATE_H
#define SSLSTATE_H

#include "sslsuiteparams.h"

#include <cstdint>

class SSLCipher;
struct TRVContext;
class TRVKeyRecord;
class TRVKRYDigestAlgorithm;
class TRVKRYKey;
struct SSLSessionStore;
struct SSL_C_Context;
struct trv_secure_soc_record;
struct vsl_session_info;

// Socket functions of a legacy connection: (socket, buffer, length) -> the
// byte count moved, 0 when the peer closed, below 0 on failure.
typedef int (*SSLSocketFunction)(int socket, void* buffer, int length);

// The pieces of a key block (client MAC secret, server MAC secret, client
// key, server key, then the client IV and the server IV).  keyLength is
// the length of the bulk keys in use, 0 without a bulk cipher.
struct SSLKeyBlock {
    int32_t keyLength;
    unsigned char clientMacSecret[20];
    unsigned char serverMacSecret[20];
    unsigned char clientKey[24];
    unsigned char serverKey[24];
    unsigned char ivs[16];
};

struct SSLState {
    char eyeCatcher[4];
    trv_secure_soc_record* socHandle;  // the owning connection; null on a legacy connection
    int32_t socket;
    uint32_t enabledProtocols;  // SSL_PROTOCOL_... bits
    unsigned char versionMajor;  // 0.0 until a version is agreed
    unsigned char versionMinor;
    unsigned char isServer;
    unsigned char clientAuth;
    unsigned char certExpected;
    unsigned char hsState;  // SSL_HS_...
    unsigned char lastSent;  // handshake type of the last message sent
    unsigned char lastReceived;  // handshake type of the last message accepted
    unsigned char* hsMessages;  // every message of this handshake, for the Finished hashes
    int32_t hsMessagesLength;
    unsigned char clientRandom[32];
    unsigned char serverRandom[32];
    TRVKRYKey* peerPublicKey;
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
    int32_t hsOutLength;
    unsigned char* hsOut;  // messages held back so that a flight leaves in one record
    unsigned char moreInRecord;  // handshake bytes wait in hsIn behind the current message
    SSLCipherSpec pendingSpec;
    SSLCipherSpec readSpec;
    SSLCipherSpec writeSpec;
    unsigned char cipherCode[3];
    SSLCipher* cipher;
    unsigned char readMacSecret[20];
    unsigned char writeMacSecret[20];
    SSL_C_Context* readCipherContext;
    SSL_C_Context* writeCipherContext;
    // The key block of the handshake under way, from its first change cipher
    // spec until both directions are installed; then it is wiped and freed.
    SSLKeyBlock* keyBlock;
    SSLSocketFunction readFunction;
    SSLSocketFunction writeFunction;
    vsl_session_info* peerCertInfo;
    unsigned char* challenge;
    int32_t challengeLength;
    unsigned char* connectionId;
    int32_t connectionIdLength;
    unsigned char* certChallenge;
    int32_t certChallengeLength;
    unsigned char tempKeyUsed;
    int32_t premasterBad;
    TRVKRYDigestAlgorithm* md5;
    TRVKRYDigestAlgorithm* sha1;
    TRVKRYDigestAlgorithm* readMacDigest;
    TRVKRYDigestAlgorithm* writeMacDigest;
    SSLSessionStore* sessionStore;
    unsigned char unrequestedCert;
    TRVContext* context;
    TRVKeyRecord* ownKey;
    unsigned char stepUpApproved;

    int32_t hsMessagesSize;  // capacities of hsMessages and hsOut
    int32_t hsOutSize;
    // Handshake bytes of whole records not yet taken as messages: a message
    // and its header may run on over any number of records.
    unsigned char* hsIn;
    int32_t hsInSize;
    int32_t hsInLength;
    int32_t hsInStart;
    // Protected records built but not yet written (handshake, change cipher
    // spec, alerts), so that a would-block leaves the handshake where it is.
    unsigned char* sendQueue;
    int32_t sendQueueSize;
    int32_t sendQueueLength;
    // Our ChangeCipherSpec is queued and our Finished is still to follow
    // it, once the peer's Finished is read: the two leave in one write.
    unsigned char finishedToFollow;
    int32_t failure;  // the code that ended the connection, answered to every later call
    uint32_t hsAccepted;  // bit t: a message of handshake type t was accepted in this handshake
    unsigned char keysInstalled;  // SSL_KEYS_... directions installed from keyBlock
    unsigned char v2HelloSent;  // this client's current hello went out in SSL 2.0 form
    unsigned char offeredVersion[2];  // client: the version of its ClientHello

    // The SSL 2.0 handshake: the protocols configured for the connection,
    // which a rollback to SSL 2.0 is judged by: enabledProtocols is narrowed
    // to the agreed version before the SSL 2.0 handshake runs (0: take
    // enabledProtocols).
    uint32_t configuredProtocols;

    // The server side and secure renegotiation (RFC 5746): whether the peer
    // signalled it in the connection's first handshake, and the verify data
    // of the last Finished messages, which bind the next handshake; the
    // version of the peer's ClientHello and what the server has read of the
    // client's authentication in this handshake.
    unsigned char secureRenegotiation;
    unsigned char verifyDataLength;  // 0 until a handshake has completed
    unsigned char clientVerifyData[36];
    unsigned char serverVerifyData[36];
    unsigned char helloRequested;  // server: a HelloRequest waits for its ClientHello
    unsigned char clientHelloVersion[2];
    unsigned char noCertificateWarned;  // warning no_certificate read
    unsigned char clientCertificateIn;  // a non-empty client Certificate accepted
    char eyeCatcherEnd[4];
};

enum : uint32_t {
    SSL_PROTOCOL_SSLV2 = 1,
    SSL_PROTOCOL_SSLV3 = 2,
    SSL_PROTOCOL_TLSV1 = 4,
};

enum : unsigned char {
    SSL_HS_START = 0,
    SSL_HS_HANDSHAKE = 1,
    SSL_HS_CCS_EXPECTED = 2,
    SSL_HS_FINISHED_EXPECTED = 3,
    SSL_HS_ESTABLISHED = 4,
};

enum : unsigned char {
    SSL_KEYS_WRITE = 1,
    SSL_KEYS_READ = 2,
};

#endif
