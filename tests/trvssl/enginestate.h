// An engine state for tests that run the engine's own functions on it: the
// handshake digests made, a session store holding an empty SSL 3.0
// session, randoms and version as a test sets them.  Freed whole.
#ifndef TESTS_TRVSSL_ENGINESTATE_H
#define TESTS_TRVSSL_ENGINESTATE_H

#include "sslmd.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "sslv3io.h"
#include "trvbase.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <cstring>

class EngineState {
public:
    explicit EngineState(uint32_t protocols = 6, int socket = -1) : state(SSLV3_Create(socket, int(protocols)))
    {
        state->md5 = MD_CreateContext(nullptr, SSL_MD_MD5);
        state->sha1 = MD_CreateContext(nullptr, SSL_MD_SHA1);
        state->sessionStore = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
        state->sessionStore->session = new SSLSession(SSL_SESSION_V3);
        state->sessionStore->newSession = 1;
    }
    ~EngineState() { SSLV3_Destroy(state, 1); }
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // The agreed version from its two wire bytes.
    void version(const Bytes& v)
    {
        state->versionMajor = v.at(0);
        state->versionMinor = v.at(1);
    }
    void randoms(const Bytes& client, const Bytes& server)
    {
        std::memcpy(state->clientRandom, client.data(), 32);
        std::memcpy(state->serverRandom, server.data(), 32);
    }
    void master(const Bytes& secret) { StoreMasterKey(state->sessionStore, secret.data(), unsigned(secret.size())); }
    Bytes master() const { return Bytes(GetMasterKey(state->sessionStore), GetMasterKey(state->sessionStore) + 48); }

    SSLState* const state;
};

#endif
