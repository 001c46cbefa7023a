// Two ends of an SSL 2.0 connection for the record layer's tests: a writer
// and a reader with the same bulk cipher, key, IV and MD5 MAC, each over a
// transport of its own.  The states own their contexts and buffers.
#ifndef TESTS_TRVSSL_V2STATES_H
#define TESTS_TRVSSL_V2STATES_H

#include "ssldes.h"
#include "sslmd.h"
#include "sslstate.h"
#include "trickletransport.h"
#include "trvbase.h"
#include "vectorfile.h"

#include <cstring>

class V2State {
public:
    V2State(bool trickle) : transport(trickle), state()
    {
        std::memcpy(state.eyeCatcher, "TRVH", 4);
        std::memcpy(state.eyeCatcherEnd, "TRVH", 4);
        state.socket = transport.socket();
        state.readFunction = &trvtest::TrickleTransport::read;
        state.writeFunction = &trvtest::TrickleTransport::write;
    }
    ~V2State()
    {
        SSL_C_Destroy_Context(&state, state.readCipherContext);
        SSL_C_Destroy_Context(&state, state.writeCipherContext);
        MD_DestroyContext(&state.readMacDigest);
        MD_DestroyContext(&state.writeMacDigest);
        trv_free(state.readBuffer, nullptr);
        trv_free(state.writeBuffer, nullptr);
    }
    V2State(const V2State&) = delete;
    V2State& operator=(const V2State&) = delete;

    // Keys of both directions (the same key serves each direction's MAC).
    void keys(int bulkCipher, const Bytes& key, const Bytes& iv)
    {
        state.pendingSpec.bulkCipher = static_cast<unsigned char>(bulkCipher);
        state.readCipherContext = SSL_C_Create_Context(&state, key.data(), key.size(), iv.data(), iv.size());
        state.writeCipherContext = SSL_C_Create_Context(&state, key.data(), key.size(), iv.data(), iv.size());
        state.readMacDigest = MD_CreateContext(nullptr, SSL_MD_MD5);
        state.writeMacDigest = MD_CreateContext(nullptr, SSL_MD_MD5);
    }

    trvtest::TrickleTransport transport;
    SSLState state;
};

#endif
