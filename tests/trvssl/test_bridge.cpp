// The engine crypto bridge, cross-checked against the openssl command with
// an own key that openssl made: every block and signature the bridge makes
// is opened or checked by openssl, every one openssl makes by the bridge.
#include "fixturefile.h"
#include "keycontextfixture.h"
#include "sslcms.h"
#include "sslfixtures.h"
#include "trvasnutility.h"
#include "trvkrykey.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace ssltest {
namespace {

using trvtest::opensslOutput;

// An engine state as the bridge's template forms see it.
struct State {
    TRVContext* context = nullptr;
    TRVKeyRecord* ownKey = nullptr;
    TRVKRYKey* peerPublicKey = nullptr;
};

DER bytesOf(const TRVBuffer& buffer)
{
    return DER(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

r_buffer_t viewOf(const DER& bytes)
{
    return r_buffer_t(bytes.data(), bytes.size());
}

DER pattern(size_t length, unsigned char seed)
{
    DER bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(seed + 7 * i);
    return bytes;
}

class BridgeTest : public KeyContextTest {
protected:
    void SetUp() override
    {
        KeyContextTest::SetUp();
        if (IsSkipped())
            return;
        server = ca().issueLeaf("server", "/CN=Bridge Server");
        expired = ca().issueLeaf("expired", "/CN=Expired", "20000101000000Z", "20010101000000Z");
        std::unique_ptr<KeyDbFixture> db = databaseWithCA("bridge.kdb");
        db->addKey("server", server, true, false);
        db->addRecord("expired", expired, 0);
        context = contextOf(*db);
        state.context = context.get();
        ASSERT_EQ(cms_setSSLInfo("server", 1, &state), 0);
        ASSERT_EQ(cms_getCertPublicKey(viewOf(server.certificate), &serverPublic), 0);
    }

    std::string file(const std::string& name, const DER& bytes)
    {
        const std::string path = dir.file(name);
        trvtest::writeFile(path, bytes);
        return path;
    }

    // openssl pkeyutl with the server's private key, or its certificate.
    DER pkeyutl(const std::vector<std::string>& args, const DER& input, bool withCertificate = false)
    {
        std::vector<std::string> all = {"pkeyutl", "-inkey", withCertificate ? server.certPEM : server.keyPEM};
        if (withCertificate)
            all.push_back("-certin");
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"-in", file("pkeyutl.in", input)});
        return opensslOutput(all);
    }

    // Opened with the own key, or with the temporary key.
    int open(const DER& block, DER& message, int temporary = 0, int refuseRollback = 0)
    {
        TRVBuffer out;
        const int code = cms_decryptDataWithPrivate_RSAPKCS(&state, temporary, viewOf(block), &out, refuseRollback);
        message = bytesOf(out);
        return code;
    }

    // Encrypted by openssl under the public key the temporary pair's
    // ServerKeyExchange parameters give.
    DER underTemporaryKey(const TRVRSATempKeyPair& pair, const DER& message)
    {
        const TRVBuffer& params = pair.getPublicParams();
        const unsigned char* p = params.getValue();
        const unsigned int modulusLength = p[0] << 8 | p[1];
        const unsigned int exponentLength = p[2 + modulusLength] << 8 | p[3 + modulusLength];
        TRVKRYKey key;
        EXPECT_EQ(cms_createPublicKey(r_buffer_t(p + 2, modulusLength),
                                      r_buffer_t(p + 4 + modulusLength, exponentLength), &key),
                  0);
        const std::string spki = file("temporary.spki", bytesOf(key.getKeyBlob()));
        return opensslOutput({"pkeyutl", "-encrypt", "-pubin", "-keyform", "DER", "-inkey", spki, "-in",
                              file("temporary.in", message)});
    }

    OpensslKey server;
    OpensslKey expired;
    std::unique_ptr<TRVContext> context;
    State state;
    TRVKRYKey serverPublic;
};

// Our client's key exchange (with and without the SSL 2.0 rollback
// marker) opens with openssl; the raw block shows the marker.
TEST_F(BridgeTest, EncryptionForThePeerOpensWithOpenssl)
{
    const DER secret = pattern(48, 3);
    for (const int marker : {0, 1}) {
        SCOPED_TRACE(marker);
        TRVBuffer encrypted;
        ASSERT_EQ(cms_encryptData_RSAPKCS(context.get(), serverPublic, viewOf(secret), &encrypted, marker), 0);
        EXPECT_EQ(pkeyutl({"-decrypt"}, bytesOf(encrypted)), secret);
        const DER raw = pkeyutl({"-decrypt", "-pkeyopt", "rsa_padding_mode:none"}, bytesOf(encrypted));
        ASSERT_EQ(raw.size(), 128u);
        EXPECT_EQ(raw[0], 0x00);
        EXPECT_EQ(raw[1], 0x02);
        const DER tail(raw.end() - 57, raw.end());
        DER marked(8, 0x03);
        marked.push_back(0x00);
        marked.insert(marked.end(), secret.begin(), secret.end());
        EXPECT_EQ(tail == marked, marker == 1);
    }
}

// Blocks of openssl's: a PKCS #1 signature block recovers with the public
// key, an encryption block does not; openssl's encryption under the own key
// opens with it.
TEST_F(BridgeTest, OpensslBlocksOpenAsTheirTypeAllows)
{
    const DER digest = pattern(36, 11);
    const DER signatureBlock = pkeyutl({"-sign", "-pkeyopt", "rsa_padding_mode:pkcs1"}, digest);
    TRVBuffer recovered;
    ASSERT_EQ(cms_decryptData_RSAPKCS(context.get(), serverPublic, viewOf(signatureBlock), &recovered), 0);
    EXPECT_EQ(bytesOf(recovered), digest);

    const DER encryptionBlock = pkeyutl({"-encrypt"}, digest, true);
    TRVBuffer untouched(3, reinterpret_cast<const unsigned char*>("old"));
    EXPECT_NE(cms_decryptData_RSAPKCS(context.get(), serverPublic, viewOf(encryptionBlock), &untouched), 0);
    EXPECT_EQ(bytesOf(untouched), (DER{'o', 'l', 'd'}));

    DER opened;
    ASSERT_EQ(open(encryptionBlock, opened), 0);
    EXPECT_EQ(opened, digest);
}

// The own key's signatures equal openssl's byte for byte, and openssl's
// verify; a flipped bit is a bad signature, not an error.
TEST_F(BridgeTest, SignaturesEqualOpensslsAndVerify)
{
    const DER hashes = pattern(36, 5);
    TRVBuffer block;
    ASSERT_EQ(cms_encryptDataWithPrivate_RSAPKCS(&state, viewOf(hashes), &block), 0);
    EXPECT_EQ(bytesOf(block), pkeyutl({"-sign"}, hashes));

    const DER data = pattern(100, 9);
    TRVBuffer signature;
    ASSERT_EQ(cms_signDataWithPrivate_MD5WithRSA(&state, viewOf(data), &signature), 0);
    const DER opensslSignature =
        opensslOutput({"dgst", "-md5", "-sign", server.keyPEM, "-binary", file("data", data)});
    EXPECT_EQ(bytesOf(signature), opensslSignature);

    int verified = -1;
    ASSERT_EQ(cms_verifyData_MD5WithRSA(context.get(), serverPublic, viewOf(data), viewOf(opensslSignature),
                                        &verified),
              0);
    EXPECT_EQ(verified, 1);
    DER flipped = opensslSignature;
    flipped[20] ^= 0x01;
    EXPECT_EQ(cms_verifyData_MD5WithRSA(context.get(), serverPublic, viewOf(data), viewOf(flipped), &verified), 0);
    EXPECT_EQ(verified, 0);
}

TEST_F(BridgeTest, Base64IsOpensslsAndReadsBack)
{
    for (const size_t length : {0u, 1u, 2u, 3u, 4u, 57u, 100u}) {
        SCOPED_TRACE(length);
        const DER data = pattern(length, 200);
        TRVBuffer text;
        ASSERT_EQ(cms_encodeData_BASE64(viewOf(data), &text), 0);
        DER expected = opensslOutput({"base64", "-A", "-in", file("base64.in", data)});
        EXPECT_EQ(bytesOf(text), expected);
        TRVBuffer back;
        ASSERT_EQ(cms_decodeData_BASE64(viewOf(bytesOf(text)), &back), 0);
        EXPECT_EQ(bytesOf(back), data);
    }
}

// A key from its numbers, as a ServerKeyExchange gives them: openssl reads
// the SubjectPublicKeyInfo with the same modulus; a top bit set costs the
// INTEGER a sign byte, leading zeros go.
TEST_F(BridgeTest, PublicKeysFromTheirNumbersReadWithOpenssl)
{
    const DER exponent = {0x01, 0x00, 0x01};
    struct Case {
        unsigned char first;
        size_t zeros;
        size_t integerLength;
    };
    for (const Case c : {Case {0x80, 0, 65}, Case {0x7F, 0, 64}, Case {0x7F, 2, 64}}) {
        SCOPED_TRACE(int(c.first));
        DER modulus = pattern(64, 0x31);
        modulus[0] = c.first;
        modulus[63] |= 1;
        DER given(c.zeros, 0x00);
        given.insert(given.end(), modulus.begin(), modulus.end());
        TRVKRYKey key;
        ASSERT_EQ(cms_createPublicKey(viewOf(given), viewOf(exponent), &key), 0);
        EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_PUBLIC);
        EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER);
        const std::string spki = file("numbers.spki", bytesOf(key.getKeyBlob()));
        const std::string printed =
            trvtest::textOf(opensslOutput({"rsa", "-pubin", "-inform", "DER", "-in", spki, "-noout", "-modulus"}));
        std::string hex = fixture::toHex(modulus);
        std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
        EXPECT_EQ(printed, "Modulus=" + hex + "\n");
        const DER der = bytesOf(key.getKeyBlob());
        const DER integerHeader = {0x02, static_cast<unsigned char>(c.integerLength)};
        EXPECT_NE(std::search(der.begin(), der.end(), integerHeader.begin(), integerHeader.end()), der.end());
    }
}

// openssl's block under the temporary key, its public half rebuilt from
// the ServerKeyExchange parameters, opens with useTemporaryKey.
TEST_F(BridgeTest, TheTemporaryKeyOpensOpensslsBlock)
{
    const DER secret = pattern(48, 77);
    const DER block = underTemporaryKey(*context->rsaTempKeyPair->current(), secret);
    DER opened;
    ASSERT_EQ(open(block, opened, 1), 0);
    EXPECT_EQ(opened, secret);
    EXPECT_EQ(open(block, opened), SSL_ERR_CRYPTO);
}

// A key-exchange block that does not open leaves exactly the trace records
// of one that does: no exception, no line of its own.
TEST_F(BridgeTest, GoodAndBadKeyExchangeBlocksLeaveTheSameTrace)
{
    const DER good = pkeyutl({"-encrypt"}, pattern(48, 1), true);
    DER bad = pkeyutl({"-encrypt", "-pkeyopt", "rsa_padding_mode:none"}, DER(128, 0x05), true);
    auto traced = [&](const DER& block, int expected) {
        TraceCapture trace;
        DER opened;
        EXPECT_EQ(open(block, opened), expected);
        std::vector<std::string> records;
        for (const TraceRecord& record : trace.records()) {
            records.push_back(std::to_string(record.level) + " " + std::to_string(record.depth) + " " +
                              record.source + ":" + std::to_string(record.line) + " " + record.message);
        }
        return records;
    };
    const std::vector<std::string> goodRecords = traced(good, 0);
    EXPECT_FALSE(goodRecords.empty());
    EXPECT_EQ(traced(bad, SSL_ERR_CRYPTO), goodRecords);
}

// Blocks made raw and encrypted by openssl without padding: only a
// well-formed type 2 block opens.
TEST_F(BridgeTest, OnlyWellFormedKeyExchangeBlocksOpen)
{
    const DER message = pattern(20, 60);
    // 00 02, padding of the given length and byte, a separator, the message.
    auto block = [&](unsigned char first, unsigned char type, size_t padding, unsigned char fill, bool separator) {
        DER raw = {first, type};
        raw.insert(raw.end(), padding, fill);
        if (separator)
            raw.push_back(0x00);
        raw.insert(raw.end(), message.begin(), message.end());
        raw.insert(raw.begin() + 2, 128 - raw.size(), fill);
        return raw;
    };
    struct Case {
        const char* name;
        DER raw;
        int code;
    };
    const Case cases[] = {
        {"well formed", block(0x00, 0x02, 8, 0x5A, true), 0},
        {"type 1", block(0x00, 0x01, 8, 0xFF, true), SSL_ERR_CRYPTO},
        {"a first byte that is not zero", block(0x01, 0x02, 8, 0x5A, true), SSL_ERR_CRYPTO},
        {"no separator", block(0x00, 0x02, 8, 0x5A, false), SSL_ERR_CRYPTO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.raw.size(), 128u);
        const DER encrypted = pkeyutl({"-encrypt", "-pkeyopt", "rsa_padding_mode:none"}, c.raw, true);
        DER opened;
        EXPECT_EQ(open(encrypted, opened), c.code);
        if (c.code == 0) {
            EXPECT_EQ(opened, message);
        }
    }
    // Seven padding bytes: the separator falls too early.
    DER shortPadding(128 - 2 - 7 - 1, 0x5A);
    shortPadding.insert(shortPadding.begin(), {0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 0x00});
    shortPadding.resize(128, 0x5A);
    DER opened;
    EXPECT_EQ(open(pkeyutl({"-encrypt", "-pkeyopt", "rsa_padding_mode:none"}, shortPadding, true), opened),
              SSL_ERR_CRYPTO);
}

// Every pre-master block opens into 48 bytes with no code and the trace of a
// good one: the block's secret only for a well-formed block of a 48-byte
// secret that starts with an admitted version, else the fallback.  openssl
// pads the blocks it can, the others it encrypts raw.
TEST_F(BridgeTest, OnlyAGoodPremasterBlockGivesItsSecret)
{
    DER secret = pattern(48, 21);
    secret[0] = 0x03;
    secret[1] = 0x01;
    DER older = secret;
    older[1] = 0x00;
    const DER shorter(secret.begin(), secret.end() - 1);
    DER longer = secret;
    longer.push_back(0x44);
    // Its zero byte lies where a 48-byte secret's separator would.
    DER zeroLed = {0x00};
    zeroLed.insert(zeroLed.end(), secret.begin(), secret.end());
    const DER fallback = pattern(48, 150);
    auto padded = [&](const DER& message) { return pkeyutl({"-encrypt"}, message, true); };
    auto raw = [&](unsigned char type, bool separator) {
        DER block = {0x00, type};
        block.resize(128 - secret.size() - (separator ? 1 : 0), 0x5A);
        if (separator)
            block.push_back(0x00);
        block.insert(block.end(), secret.begin(), secret.end());
        return pkeyutl({"-encrypt", "-pkeyopt", "rsa_padding_mode:none"}, block, true);
    };
    const DER good = padded(secret);
    struct Case {
        const char* name;
        DER block;
        unsigned int alternative;
        const DER& expected;
    };
    const Case cases[] = {
        {"good", good, 0x0301, secret},
        {"the alternative version", padded(older), 0x0300, older},
        {"a wrong version", padded(older), 0x0301, fallback},
        {"padding of type 1", raw(0x01, true), 0x0301, fallback},
        {"no zero separator", raw(0x02, false), 0x0301, fallback},
        {"a 47-byte secret", padded(shorter), 0x0301, fallback},
        {"a 49-byte secret", padded(longer), 0x0301, fallback},
        {"a 49-byte secret led by a zero", padded(zeroLed), 0x0301, fallback},
        {"a block one byte short", DER(good.begin() + 1, good.end()), 0x0301, fallback},
    };
    std::vector<std::string> goodTrace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        DER premaster(48, 0x00);
        EXPECT_EQ(cms_decryptPremaster_RSAPKCS(&state, 0, viewOf(c.block), 0x0301, c.alternative, fallback.data(),
                                               premaster.data()),
                  0);
        EXPECT_EQ(premaster, c.expected);
        std::vector<std::string> records;
        for (const TraceRecord& record : trace.records())
            records.push_back(record.source + ":" + std::to_string(record.line) + " " + record.message);
        if (goodTrace.empty())
            goodTrace = records;
        EXPECT_EQ(records, goodTrace);
    }
    EXPECT_FALSE(goodTrace.empty());
}

// Under the temporary key, the current pair's block gives its secret and
// the own key's block the fallback.
TEST_F(BridgeTest, ThePremasterOpensUnderTheTemporaryKey)
{
    DER secret = pattern(48, 33);
    secret[0] = 0x03;
    secret[1] = 0x00;
    const DER fallback = pattern(48, 99);
    auto opened = [&](const DER& block) {
        DER premaster(48, 0x00);
        EXPECT_EQ(cms_decryptPremaster_RSAPKCS(&state, 1, viewOf(block), 0x0300, 0x0300, fallback.data(),
                                               premaster.data()),
                  0);
        return premaster;
    };
    EXPECT_EQ(opened(underTemporaryKey(*context->rsaTempKeyPair->current(), secret)), secret);
    EXPECT_EQ(opened(pkeyutl({"-encrypt"}, secret, true)), fallback);
}

// The rollback marker: a server that also speaks SSL 3.0 or TLS refuses a
// block that carries it, an SSL 2.0-only one opens it; a block without it
// opens for both.
TEST_F(BridgeTest, TheRollbackMarkerIsRefusedWhereAsked)
{
    const DER secret = pattern(24, 40);
    TRVBuffer marked;
    ASSERT_EQ(cms_encryptData_RSAPKCS(context.get(), serverPublic, viewOf(secret), &marked, 1), 0);
    TRVBuffer plain;
    ASSERT_EQ(cms_encryptData_RSAPKCS(context.get(), serverPublic, viewOf(secret), &plain, 0), 0);
    DER opened;
    EXPECT_EQ(open(bytesOf(marked), opened, 0, 1), SSL_ERR_CRYPTO);
    EXPECT_EQ(open(bytesOf(marked), opened, 0, 0), 0);
    EXPECT_EQ(opened, secret);
    EXPECT_EQ(open(bytesOf(plain), opened, 0, 1), 0);
    EXPECT_EQ(opened, secret);
}

// The temporary key is renewed once an hour old; the one it replaces still
// opens the blocks made under it until the next renewal.
TEST_F(BridgeTest, TemporaryKeysRenewHourly)
{
    long now = 1000000;
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("hourly.kdb");
    std::unique_ptr<TRVContext> timed = contextOf(db->file(), db->password(), nullptr, [&] { return now; });
    db->close();
    State timedState;
    timedState.context = timed.get();
    const std::shared_ptr<TRVRSATempKeyPair> first = timed->rsaTempKeyPair->current();
    const DER secret = pattern(48, 90);
    const DER underFirst = underTemporaryKey(*first, secret);

    now += 3599;
    EXPECT_EQ(timed->rsaTempKeyPair->current(), first);
    now += 1;
    const std::shared_ptr<TRVRSATempKeyPair> second = timed->rsaTempKeyPair->current();
    EXPECT_NE(second, first);
    EXPECT_NE(bytesOf(second->getPublicParams()), bytesOf(first->getPublicParams()));
    TRVBuffer out;
    EXPECT_EQ(cms_decryptDataWithPrivate_RSAPKCS(&timedState, 1, viewOf(underFirst), &out), 0);
    EXPECT_EQ(bytesOf(out), secret);
    now += 3600;
    EXPECT_NE(timed->rsaTempKeyPair->current(), second);
    EXPECT_EQ(cms_decryptDataWithPrivate_RSAPKCS(&timedState, 1, viewOf(underFirst), &out), SSL_ERR_CRYPTO);
    // Every context starts with a key of its own.
    EXPECT_NE(bytesOf(context->rsaTempKeyPair->current()->getPublicParams()),
              bytesOf(timed->rsaTempKeyPair->current()->getPublicParams()));
}

// The bridge's own answers, with the trace line each leaves.
TEST_F(BridgeTest, EdgeCases)
{
    struct Case {
        const char* name;
        std::function<int(State&)> call;
        int code;
        const char* traced;
        std::function<bool(const State&)> after;
    };
    unsigned char bytes[4] = {1, 2, 3, 4};
    const DER zeros(64, 0x00);
    const DER one = {0x01};
    TRVKeyRecord* const serverKey = state.ownKey;
    auto noOwnKey = [](const State& s) { return s.ownKey == nullptr; };
    auto keyIs = [](const char* label) {
        return [label](const State& s) { return s.ownKey != nullptr && std::string(s.ownKey->getLabel()) == label; };
    };
    const Case cases[] = {
        {"random bytes into nothing", [&](State& s) { return RNG_ProtectedGenRanBytes(s.context, nullptr, 4); }, 0,
         nullptr, nullptr},
        {"no random bytes", [&](State& s) { return RNG_ProtectedGenRanBytes(s.context, bytes, 0); }, 0, nullptr,
         nullptr},
        {"a key of an empty modulus",
         [&](State&) {
             TRVKRYKey key;
             return cms_createPublicKey(r_buffer_t(), viewOf(one), &key);
         },
         SSL_ERR_BAD_PARAMETER, nullptr, nullptr},
        {"a key of a zero modulus",
         [&](State&) {
             TRVKRYKey key;
             return cms_createPublicKey(viewOf(zeros), viewOf(one), &key);
         },
         SSL_ERR_BAD_PARAMETER, nullptr, nullptr},
        {"a key of a malformed certificate",
         [&](State&) {
             TRVKRYKey key;
             return cms_getCertPublicKey(viewOf(zeros), &key);
         },
         SSL_ERR_ASN, nullptr, nullptr},
        {"an unknown label, checked", [](State& s) { return cms_setSSLInfo("nobody", 1, &s); },
         SSL_ERR_BAD_KEYFILE_LABEL, nullptr, noOwnKey},
        {"an unknown label, unchecked", [](State& s) { return cms_setSSLInfo("nobody", 0, &s); }, 0, nullptr,
         noOwnKey},
        {"no default key", [](State& s) { return cms_setSSLInfo(nullptr, 1, &s); }, 0, nullptr, noOwnKey},
        {"a key by label", [](State& s) { return cms_setSSLInfo("server", 1, &s); }, 0,
         "Found key. Label = server, DN = CN=Bridge Server\n", keyIs("server")},
        {"an expired key, checked", [](State& s) { return cms_setSSLInfo("expired", 1, &s); }, SSL_ERR_BAD_DATE,
         nullptr, keyIs("expired")},
        {"the chain without an own key",
         [](State& s) {
             r_buffer_t out(reinterpret_cast<const unsigned char*>("x"), 1);
             const int code = cms_getMyCertChain(&s, &out);
             return code == 0 && out.data == nullptr && out.length == 0 ? 0 : -1000;
         },
         0, nullptr, nullptr},
        {"the key size without an own key",
         [](State& s) {
             int bits = 7;
             const int code = cms_getMyPrivateKeySizeInBit(&s, &bits);
             return bits == 7 ? code : -1000;
         },
         SSL_ERR_UNKNOWN, "UNKNOWN_ERROR set: SSL Handle doesn't have a certificate.", nullptr},
        {"the key size of the own key",
         [&](State& s) {
             int bits = 0;
             s.ownKey = serverKey;
             const int code = cms_getMyPrivateKeySizeInBit(&s, &bits);
             return bits == 1024 ? code : -1000;
         },
         0, nullptr, nullptr},
        {"clean-up twice",
         [](State& s) {
             s.peerPublicKey = new TRVKRYKey();
             return cms_cleanUp(&s) + cms_cleanUp(&s);
         },
         0, nullptr, [](const State& s) { return s.peerPublicKey == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State s;
        s.context = context.get();
        TraceCapture trace;
        EXPECT_EQ(c.call(s), c.code);
        const std::vector<std::string> messages = trace.messages();
        if (c.traced != nullptr) {
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.traced), messages.end());
        }
        if (c.after) {
            EXPECT_TRUE(c.after(s));
        }
        // Nothing drawn, nothing generated, for the empty random requests.
        if (std::string(c.name).find("random") != std::string::npos) {
            EXPECT_EQ(std::find(messages.begin(), messages.end(), "generateRandomData"), messages.end());
        }
    }
    TraceCapture drawn;
    EXPECT_EQ(RNG_ProtectedGenRanBytes(context.get(), bytes, 4), 0);
    const std::vector<std::string> messages = drawn.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "generateRandomData"), messages.end());
}

}  // namespace
}  // namespace ssltest
