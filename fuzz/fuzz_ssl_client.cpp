// An SSL 3.0 / TLS 1.0 client fed hostile server bytes: the input is all a
// server sends after the client's hello, moved one byte per call with a
// would-block between.  The handshake runs until it fails, waits for bytes
// that never come, or is established, and then reads data.  Every answer is
// a length or an engine code; nothing reads past what it holds.  There is
// no key context: a server certificate ends the handshake in the chain
// check, after its message has been read.
#include "fuzz_ssl_reads.h"
#include "sslcipher.h"
#include "sslerr.h"
#include "sslmd.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "sslv3.h"
#include "sslv3io.h"
#include "trickletransport.h"
#include "trvbase.h"

namespace {

// The client engine over the transport, with the state's own session store.
class FuzzClient {
public:
    FuzzClient() : state(SSLV3_Create(transport.socket(), SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1))
    {
        state->cipher = new SSLCipher("01020304050608090A", nullptr);
        state->md5 = MD_CreateContext(nullptr, SSL_MD_MD5);
        state->sha1 = MD_CreateContext(nullptr, SSL_MD_SHA1);
        state->sessionStore = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
        state->sessionStore->session = new SSLSession(SSL_SESSION_V3);
        state->sessionStore->newSession = 1;
        state->readFunction = &trvtest::TrickleTransport::read;
        state->writeFunction = &trvtest::TrickleTransport::write;
    }
    ~FuzzClient() { SSLV3_Destroy(state, 1); }
    FuzzClient(const FuzzClient&) = delete;
    FuzzClient& operator=(const FuzzClient&) = delete;

    // The call again while it would block and bytes remain.
    template <class Call>
    int untilDone(Call call)
    {
        int rc = call();
        for (int idle = 0; rc == SSL_ERR_WOULD_BLOCK && idle < 4; rc = call())
            idle = transport.pending() == 0 ? idle + 1 : 0;
        return rc;
    }

    trvtest::TrickleTransport transport;
    SSLState* const state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzClient client;
    client.transport.feed(std::vector<unsigned char>(data, data + size));
    client.transport.close();
    SSLState* s = client.state;
    int rc = SSLV3_Handshake(s, 0);
    if (rc == SSL_ERR_WOULD_BLOCK)
        rc = client.untilDone([&] { return SSL_Receive(s, nullptr, 0); });
    fuzzReadData(client, s, rc);
    return 0;
}
