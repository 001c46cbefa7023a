// A connection's engine state from creation to release, and its reset
// between handshakes.
#include "sslv3io.h"

#include "sslcertinfo.h"
#include "sslciph.h"
#include "sslcms.h"
#include "ssldes.h"
#include "sslgrowbuffer.h"
#include "sslhelpers.h"
#include "sslmd.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "sslv31.h"
#include "trvbase.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

// Creates a connection's state, resets it between handshakes and releases it. SSLV3_Destroy first
// clears what belongs to one handshake; with free 0 it then rewinds hsState so the same state can
// start another, and otherwise releaseAll frees the buffers, contexts and the state itself.
const char kSource[] = "trvssl/src/sslv3io";

void freeBytes(unsigned char*& bytes, int32_t& length)
{
    void* block = bytes;
    // A negative length is passed as 0, since the cast to unsigned would turn it into a huge size.
    S_Zfree(&block, static_cast<unsigned int>(length > 0 ? length : 0));
    bytes = nullptr;
    length = 0;
}

// What one handshake leaves behind.
void endHandshake(SSLState& s)
{
    SSL_FreeBuffer(s.hsOut, s.hsOutSize);
    s.hsOutLength = 0;
    SSL_FreeBuffer(s.hsMessages, s.hsMessagesSize);
    s.hsMessagesLength = 0;
    freeBytes(s.connectionId, s.connectionIdLength);
    freeBytes(s.challenge, s.challengeLength);
    freeBytes(s.certChallenge, s.certChallengeLength);
    DeleteCertInfo(s.peerCertInfo, 1);
    s.peerCertInfo = nullptr;
    cms_cleanUp(&s);
    SSL_DropKeyBlock(&s);
    s.hsAccepted = 0;
    s.v2HelloSent = 0;
}

void releaseAll(SSLState& s)
{
    SSL_C_Destroy_Context(&s, s.writeCipherContext);
    SSL_C_Destroy_Context(&s, s.readCipherContext);
    MD_DestroyContext(&s.md5);
    MD_DestroyContext(&s.sha1);
    MD_DestroyContext(&s.readMacDigest);
    MD_DestroyContext(&s.writeMacDigest);
    SSL_FreeBuffer(s.readBuffer, s.readBufferSize);
    SSL_FreeBuffer(s.writeBuffer, s.writeBufferSize);
    SSL_FreeBuffer(s.hsIn, s.hsInSize);
    SSL_FreeBuffer(s.sendQueue, s.sendQueueSize);
    ssl_DeleteCipher(s.cipher);
    // Must come after the releases above, which need the pointers it wipes. Unlike a plain memset
    // before a free, explicit_bzero is not optimized away, so no key material stays in the freed
    // memory.
    explicit_bzero(&s, sizeof s);
    trv_free(&s, nullptr);
}

}  // namespace

SSLState* SSLV3_Create(int socket, int enabledProtocols)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLV3_Create");
    // Zero fill matters: versionMajor 0 makes checkedHeader accept any 3.x header, and a macSize
    // of 0 makes ReadV3Msg take bodies as plain data.
    auto* state = static_cast<SSLState*>(trv_calloc(1, sizeof(SSLState), nullptr));
    if (state == nullptr)
        return nullptr;
    std::memcpy(state->eyeCatcher, "TRVH", 4);
    std::memcpy(state->eyeCatcherEnd, "TRVH", 4);
    state->socket = socket;
    state->enabledProtocols = static_cast<uint32_t>(enabledProtocols);
    state->configuredProtocols = state->enabledProtocols;
    state->hsState = SSL_HS_START;
    return state;
}

void SSLV3_Destroy(SSLState* state, int free)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLV3_Destroy");
    if (state == nullptr)
        return;
    SSLState& s = *state;
    endHandshake(s);
    DestroySSLSession(s.sessionStore, free);
    // After releaseAll the memory is gone, so this path returns without touching the state.
    if (free != 0) {
        releaseAll(s);
        return;
    }
    s.certExpected = 0;
    s.clientAuth = 0;
    s.unrequestedCert = 0;
    s.hsState = SSL_HS_START;
}
