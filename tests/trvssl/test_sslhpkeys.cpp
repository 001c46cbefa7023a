// SSL 2.0 key material against the independent Python vectors (every kind,
// triple DES from '0', '1' and '2', 16- and 32-byte challenges), as each
// side installs it, and the message readers' length checks.
#include "ssldes.h"
#include "sslhp.h"
#include "sslmd.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "sslv2messages.h"
#include "trvbase.h"
#include "trvkrykey.h"
#include "v2peers.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// A missing context or key gives empty Bytes, so the comparison with the vector fails instead of a
// null pointer being followed.
Bytes keyOf(const SSL_C_Context* context)
{
    if (context == nullptr || context->key == nullptr)
        return {};
    const TRVBuffer& blob = context->key->getKeyBlob();
    return Bytes(blob.getValue(), blob.getValue() + blob.getLength());
}

// A state with the vector's session, challenge and connection ID.
class KeyState {
public:
    // Builds by hand what ProduceKeys works from, without a handshake: the role, the chosen kind,
    // the master key and key argument in the session store, the challenge and the connection ID.
    KeyState(const Vector& v, bool server) : state()
    {
        SSLState& s = state;
        s.isServer = server ? 1 : 0;
        s.md5 = MD_CreateContext(nullptr, SSL_MD_MD5);
        // No constructor runs for the store, so its session is created separately and has to be in
        // place before StoreMasterKey and StoreKeyArg are called on it.
        s.sessionStore = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
        s.sessionStore->session = new SSLSession(SSL_SESSION_V2);
        const Bytes kind = v.bytes("kind");
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor; after a failure construction goes on.
        EXPECT_EQ(SelectV2CipherSpec(kind.data(), &s.pendingSpec), 0);
        const Bytes master = v.bytes("master");
        StoreMasterKey(s.sessionStore, master.data(), static_cast<unsigned int>(master.size()));
        // Stored for every kind, even one without an IV, so that the test can see it become the IV
        // only where the kind has one.
        const Bytes keyArg(8, 0xA5);
        StoreKeyArg(s.sessionStore, keyArg.data(), 8);
        const Bytes challenge = v.bytes("challenge"), id = v.bytes("connection_id");
        Copy(&s.challenge, challenge.data(), static_cast<int>(challenge.size()));
        s.challengeLength = static_cast<int32_t>(challenge.size());
        Copy(&s.connectionId, id.data(), static_cast<int>(id.size()));
        s.connectionIdLength = static_cast<int32_t>(id.size());
    }
    ~KeyState() { v2test::releaseHandshake(state); }
    // A copy would share the digest, store and session pointers, and both destructors would
    // release them.
    KeyState(const KeyState&) = delete;
    KeyState& operator=(const KeyState&) = delete;

    SSLState state;
};

}  // namespace

// The client reads with the first half and writes with the second; the
// server the other way round; both MACs are MD5, the IV the key argument.
TEST(SSLv2Keys, ProduceKeysMatchesThePythonVectors)
{
    const std::vector<Vector> vectors = readVectors("../trvssl/ssl2_keys.vec");
    // An empty or shortened vector file would otherwise pass, because the loop would have little
    // or nothing to compare.
    ASSERT_GE(vectors.size(), 12u);
    int tripleDes = 0;
    for (const Vector& v : vectors) {
        // Triple DES: blocks '0', '1', '2'; the client reads with bytes 0 to 23.
        tripleDes += v.bytes("kind") == Bytes{0x07, 0x00, 0xC0} && v.bytes("client_read").size() == 24;
        for (bool server : {false, true}) {
            SCOPED_TRACE(v.where() + (server ? " server" : " client"));
            // A fresh state for each role, so that the server's keys cannot be left over from the
            // client's run.
            KeyState k(v, server);
            ASSERT_EQ(ProduceKeys(&k.state), 0);
            const Bytes read = keyOf(k.state.readCipherContext), write = keyOf(k.state.writeCipherContext);
            // The vectors name the keys from the client's view: client_read is what the server
            // writes with.
            EXPECT_EQ(toHex(server ? write : read), toHex(v.bytes("client_read")));
            EXPECT_EQ(toHex(server ? read : write), toHex(v.bytes("client_write")));
            EXPECT_NE(k.state.readMacDigest, nullptr);
            EXPECT_NE(k.state.writeMacDigest, nullptr);
            // A kind with ivSize 0 must leave the eight IV bytes zero although a key argument was
            // stored. Only the read context's IV is compared.
            const bool iv = k.state.pendingSpec.ivSize != 0;
            EXPECT_EQ(Bytes(k.state.readCipherContext->iv, k.state.readCipherContext->iv + 8),
                      iv ? Bytes(8, 0xA5) : Bytes(8, 0));
        }
    }
    // Makes sure that at least one vector had kind 07 00 C0 with a whole 24-byte read key.
    EXPECT_GE(tripleDes, 1);
}

// Each reader takes exactly the bytes its lengths declare: a message cut
// short anywhere, or one byte longer, is refused.
TEST(SSLv2Messages, DeclaredLengthsAccountForEveryByte)
{
    struct Case {
        const char* name;
        Bytes message;
        std::function<bool(const unsigned char*, unsigned int)> read;
    };
    const Case cases[] = {
        {"CLIENT-HELLO", {1, 0, 2, 0, 3, 0, 1, 0, 2, 7, 0, 0xC0, 0xAA, 0x51, 0x52},
         [](const unsigned char* m, unsigned int n) {
             // The header takes 9 bytes and declares 3, 1 and 2 more, 15 in all. The challenge
             // starts at offset 13, so data[1] is the message's last byte, 0x52; a wrong offset
             // for any part would show here.
             SSLV2ClientHello h;
             return SSLV2_ReadClientHello(m, n, h) && h.challenge.length == 2 && h.challenge.data[1] == 0x52;
         }},
        {"CLIENT-MASTER-KEY", {2, 2, 0, 0x80, 0, 1, 0, 2, 0, 1, 0x31, 0x41, 0x42, 0x61},
         [](const unsigned char* m, unsigned int n) {
             // After the 10-byte header come 1 clear, 2 encrypted and 1 key argument byte: 0x31 at
             // offset 10 and 0x61 at 13.
             SSLV2ClientMasterKey k;
             return SSLV2_ReadClientMasterKey(m, n, k) && k.clearKey.data[0] == 0x31 && k.keyArg.data[0] == 0x61;
         }},
        {"SERVER-HELLO", {4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0xCE, 1, 0, 0x80, 0x1D},
         [](const unsigned char* m, unsigned int n) {
             // 11 header bytes, 1 of certificate and 3 of cipher specs put the connection ID at
             // offset 15.
             SSLV2ServerHello h;
             return SSLV2_ReadServerHello(m, n, h) && h.connectionId.length == 1 && h.connectionId.data[0] == 0x1D;
         }},
        {"CLIENT-CERTIFICATE", {8, 1, 0, 2, 0, 1, 0xCE, 0xCF, 0x5E},
         [](const unsigned char* m, unsigned int n) {
             // 6 header bytes and 2 of certificate put the response at offset 8.
             SSLV2ClientCertificate c;
             return SSLV2_ReadClientCertificate(m, n, c) && c.response.length == 1 && c.response.data[0] == 0x5E;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(k.read(k.message.data(), static_cast<unsigned int>(k.message.size())));
        // Starts at 0, where data() may be null, and covers cuts inside the header, before all the
        // lengths are there, as well as cuts inside the parts.
        for (size_t n = 0; n < k.message.size(); ++n) {
            const Bytes cut(k.message.begin(), k.message.begin() + n);
            EXPECT_FALSE(k.read(cut.data(), static_cast<unsigned int>(n))) << n << " bytes";
        }
        Bytes longer = k.message;
        longer.push_back(0);
        EXPECT_FALSE(k.read(longer.data(), static_cast<unsigned int>(longer.size())));
        Bytes otherType = k.message;
        // Changes the type byte alone, for example 1 to 0x0E, while the lengths still add up, so
        // the refusal can only come from the type.
        otherType[0] ^= 0x0F;
        EXPECT_FALSE(k.read(otherType.data(), static_cast<unsigned int>(otherType.size())));
    }
}
