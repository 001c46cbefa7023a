/*
 * Starts a handshake from either side, then drives it with a receive that has no buffer for data.
 */
#include "sslrenegotiate.h"

#include "sslengine.h"

int ssl_renegotiate(SSLEngine& engine, SSLState* state, bool isServer)
{
    int code;
    if (isServer) {
        code = engine.SendV3HelloRequest(state);
    } else {
        engine.SSLV3_Destroy(state, 0);
        code = engine.SendV3ClientHello(state);
    }
    return code >= 0 ? engine.SSL_Receive(state, nullptr, 0) : code;
}
