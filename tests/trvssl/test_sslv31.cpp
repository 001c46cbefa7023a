// Key derivation against the known answers of an independent Python script
// (tests/data/trvssl), and TLS key blocks also against openssl's TLS1-PRF.
#include "commandrunner.h"
#include "enginestate.h"
#include "sslsuiteparams.h"
#include "sslv31.h"
#include "sslv3mac.h"

#include <gtest/gtest.h>

namespace {

std::vector<Vector> vectors(const std::string& name)
{
    // The path climbs out of the directory readVectors starts from and into its sibling trvssl, so
    // callers pass a bare file name.
    return readVectors("../trvssl/" + name);
}

// Looks up a suite's parameters from its code bytes. Only the pointer is handed on, without a
// length, so the vector must hold a whole suite code. A failed lookup is recorded but doesn't stop
// the caller.
SSLCipherSpec specOf(const Bytes& suite)
{
    SSLCipherSpec spec = {};
    EXPECT_EQ(SetPendingCipherSpec(suite.data(), &spec), 0);
    return spec;
}

// Derives the raw block straight from the state, without installing keys. Version, both randoms
// and the master secret must already be set in e.
Bytes keyBlock(EngineState& e, size_t length)
{
    static const unsigned char label[] = "key expansion";
    Bytes out(length);
    // 13 is the label's length without its terminating NUL, and 48 is the size of the master
    // secret. The server random goes before the client random; swapping them gives a different
    // block.
    EXPECT_EQ(GenerateMasterKey(e.state, label, 13, GetMasterKey(e.state->sessionStore), 48, e.state->serverRandom,
                                32, e.state->clientRandom, 32, unsigned(length), out.data()),
              0);
    return out;
}

// openssl's PRF over the same inputs (RFC 2246 6.3: the server random first).
Bytes opensslKeyBlock(const Vector& v, size_t length)
{
    const Bytes label = bytesOf("key expansion");
    // TLS1-PRF has no separate label input here, so the label leads the seed, followed by the two
    // randoms.
    Bytes seed = label;
    const Bytes sr = v.bytes("server_random"), cr = v.bytes("client_random");
    seed.insert(seed.end(), sr.begin(), sr.end());
    seed.insert(seed.end(), cr.begin(), cr.end());
    const CommandResult r = runCommand(openssl({"kdf", "-binary", "-keylen", std::to_string(length), "-kdfopt",
                                                "digest:MD5-SHA1", "-kdfopt", "hexsecret:" + toHex(v.bytes("master")),
                                                "-kdfopt", "hexseed:" + toHex(seed), "TLS1-PRF"}));
    EXPECT_EQ(r.status, 0);
    return r.out;
}

Bytes piece(const unsigned char* data, size_t length)
{
    return Bytes(data, data + length);
}

}  // namespace

TEST(SSLKeyDerivation, MasterSecretsMatchKnownAnswers)
{
    for (const Vector& v : vectors("ssl_master.vec")) {
        EngineState e;
        e.version(v.bytes("version"));
        e.randoms(v.bytes("client_random"), v.bytes("server_random"));
        const Bytes premaster = v.bytes("premaster");
        // The version and both randoms must be in place first, since the master secret is computed
        // from them as well as from the premaster.
        ASSERT_EQ(MakeMasterSecret(e.state, premaster.data(), int(premaster.size())), 0) << v.where();
        EXPECT_EQ(toHex(e.master()), toHex(v.bytes("master"))) << v.where();
    }
}

// Every suite at both versions: the block, then the pieces as installed,
// the export suites' keys and IVs after their expansion.
TEST(SSLKeyDerivation, KeyBlocksMatchKnownAnswers)
{
    for (const Vector& v : vectors("ssl_keys.vec")) {
        EngineState e;
        e.version(v.bytes("version"));
        e.randoms(v.bytes("client_random"), v.bytes("server_random"));
        e.master(v.bytes("master"));
        const SSLCipherSpec spec = specOf(v.bytes("suite"));
        const Bytes expected = v.bytes("key_block");
        EXPECT_EQ(toHex(keyBlock(e, expected.size())), toHex(expected)) << v.where();
        // Minor version 1 is TLS 1.0. SSL 3.0 derives its block by another construction, so
        // openssl's TLS1-PRF can't confirm those vectors.
        if (e.state->versionMinor == 1) {
            EXPECT_EQ(toHex(opensslKeyBlock(v, expected.size())), toHex(expected)) << v.where();
        }
        // The spec is both stored in the state as pending and passed to MakeWriteKeys, and it is
        // stored before the call.
        e.state->pendingSpec = spec;
        ASSERT_EQ(MakeWriteKeys(e.state, &spec), 0) << v.where();
        const SSLKeyBlock& k = *e.state->keyBlock;
        EXPECT_EQ(toHex(piece(k.clientMacSecret, spec.macSize)), toHex(v.bytes("client_mac"))) << v.where();
        EXPECT_EQ(toHex(piece(k.serverMacSecret, spec.macSize)), toHex(v.bytes("server_mac"))) << v.where();
        EXPECT_EQ(toHex(piece(k.clientKey, size_t(k.keyLength))), toHex(v.bytes("client_key"))) << v.where();
        EXPECT_EQ(toHex(piece(k.serverKey, size_t(k.keyLength))), toHex(v.bytes("server_key"))) << v.where();
        // Both IVs lie back to back in ivs, client first: with 8-byte IVs the client's is bytes 0
        // to 7 and the server's 8 to 15. An empty client_iv makes both pieces empty.
        const size_t iv = v.bytes("client_iv").size();
        EXPECT_EQ(toHex(piece(k.ivs, iv)), toHex(v.bytes("client_iv"))) << v.where();
        EXPECT_EQ(toHex(piece(k.ivs + iv, iv)), toHex(v.bytes("server_iv"))) << v.where();
    }
}

TEST(SSLKeyDerivation, FinishedAndCertificateVerifyMatchKnownAnswers)
{
    for (const Vector& v : vectors("ssl_finished.vec")) {
        EngineState e;
        e.version(v.bytes("version"));
        e.master(v.bytes("master"));
        const Bytes messages = v.bytes("messages");
        e.state->hsMessages = static_cast<unsigned char*>(trv_malloc(unsigned(messages.size()), nullptr));
        std::memcpy(e.state->hsMessages, messages.data(), messages.size());
        // Length and size are equal because the buffer holds exactly the transcript, with no spare
        // room.
        e.state->hsMessagesLength = e.state->hsMessagesSize = int32_t(messages.size());
        for (const auto& [side, name] : {std::make_pair(0, "client"), std::make_pair(1, "server")}) {
            // 36 bytes hold the longer SSL 3.0 result, an MD5 and a SHA-1 hash (16 + 20); TLS 1.0
            // gives 12. Both sides and the certificate verify hash below use the same transcript,
            // so each call has to leave it intact for the next.
            unsigned char out[36];
            int length = 0;
            ASSERT_EQ(MakeFinishMessage(e.state, side, out, &length), 0) << v.where();
            EXPECT_EQ(toHex(piece(out, size_t(length))), toHex(v.bytes(name))) << v.where() << " " << name;
        }
        unsigned char hash[36];
        ASSERT_EQ(MakeCertificateVerifyHash(e.state, hash), 0);
        EXPECT_EQ(toHex(piece(hash, 36)), toHex(v.bytes("certificate_verify"))) << v.where();
    }
}

// The MAC of both versions, across the carry into the sequence number's
// high half.
TEST(SSLKeyDerivation, RecordMacsMatchKnownAnswers)
{
    for (const Vector& v : vectors("ssl_mac.vec")) {
        const SSLCipherSpec spec = specOf(v.bytes("suite"));
        TRVKRYDigestAlgorithm* digest = MD_CreateContext(nullptr, spec.macAlgorithm);
        const Bytes version = v.bytes("record_version"), secret = v.bytes("secret"), data = v.bytes("data");
        // The header's two length bytes stay zero; the data's length is passed to CalcV3MAC as an
        // argument.
        const unsigned char header[5] = {static_cast<unsigned char>(v.number("type")), version[0], version[1], 0, 0};
        const auto seq = static_cast<uint64_t>(std::stoull(v.text("seq")));
        // The sequence number travels as two 32-bit halves that CalcV3MAC advances through the
        // pointers. From 4294967295, low is 0xFFFFFFFF and high 0; afterwards low must be 0 and
        // high 1, which joins to 4294967296.
        uint32_t low = uint32_t(seq), high = uint32_t(seq >> 32);
        // 20 bytes fit a SHA-1 MAC; an MD5 one fills 16, so only macSize bytes are compared.
        unsigned char mac[20];
        ASSERT_EQ(CalcV3MAC(digest, secret.data(), &spec, data.data(), int(data.size()), header, &low, &high, mac), 0);
        EXPECT_EQ(toHex(piece(mac, spec.macSize)), toHex(v.bytes("mac"))) << v.where();
        EXPECT_EQ(uint64_t(high) << 32 | low, seq + 1) << v.where();
        MD_DestroyContext(&digest);
    }
}
