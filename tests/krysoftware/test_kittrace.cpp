// What the kit adapter and the random generator write to the trace: each
// holder operation and generator step opens a scope under TRVTRACE_KRY in
// its unit, and only the operations that draw on randomness make a random
// object for it.
#include "factoryfixture.h"
#include "randomdatagenutility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compared for exact equality with the source name in each trace record.
const char HOLDER_UNIT[] = "krysoftware/src/bsafeutility";
const char RANDOM_UNIT[] = "krysoftware/src/randomdatagenutility";
const char OPERATION_RANDOM[] = "getBSAFERandomDataGenAlgorithm";

struct Entry {
    std::string unit;
    std::string function;
};

// Reads four bytes as a big-endian number: 00 00 01 02 gives 258. The cast to unsigned char keeps
// a byte of 0x80 or more from being sign-extended over the higher bits. Nothing here checks the
// range, so the caller must make sure that at + 4 lies within the string.
uint32_t word(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The entry records of a trace file: nine big-endian words around the
// source name and the text (options, time, process, thread, level, depth,
// source length, source, line, text length, text).
std::vector<Entry> entryRecords(const std::string& trace)
{
    std::vector<Entry> out;
    size_t at = 0;
    // The nine words take 36 bytes, the least a record can occupy. Offsets count from the record's
    // start: level at 16, source length at 24, source at 28. With a source of 10 bytes and a text
    // of 5, the line is at 38, the text length at 42, the text at 46 and the next record at 51.
    while (at + 36 <= trace.size()) {
        const uint32_t level = word(trace, at + 16);
        const size_t sourceLength = word(trace, at + 24);
        // Must precede the read of the text length, whose position depends on the source length. A
        // record cut off at the end of the trace is dropped, and the entries gathered so far are
        // still returned.
        if (at + 36 + sourceLength > trace.size())
            break;
        const std::string source = trace.substr(at + 28, sourceLength);
        const size_t textLength = word(trace, at + 32 + sourceLength);
        if (at + 36 + sourceLength + textLength > trace.size())
            break;
        // The level is tested as a bit mask. Records of other kinds are left out of the result but
        // still stepped over below.
        if (level & TRVTRACE_ENTER)
            out.push_back({source, trace.substr(at + 36 + sourceLength, textLength)});
        at += 36 + sourceLength + textLength;
    }
    return out;
}

// Both names must match exactly; each comparison adds 1 or 0 to the sum.
size_t count(const std::vector<Entry>& entries, const std::string& unit, const std::string& function)
{
    size_t n = 0;
    for (const Entry& e : entries)
        n += e.unit == unit && e.function == function;
    return n;
}

TEST_F(FactoryTest, HolderOperationsAndGeneratorStepsOpenScopesInTheirUnits)
{
    // Recording starts before the holders are made, and the block closes before the trace is read,
    // so their constructor and destructor scopes both fall inside it.
    recordTrace(TRVTRACE_ENTER);
    {
        const BSAFEUtility::Algorithm digest(kit::AI::MD5, nullptr);
        const BSAFEUtility::Algorithm copy(digest);
        BSAFEUtility::Key key;
        BSAFEUtility::Key other;
        // Assignment between two existing keys, which is what opens the "operator=" scope;
        // initialising one key from another would run a constructor instead.
        key = other;
        (void)copy.obj();
        unsigned char bytes[4] = {};
        RandomDataGenUtility::generateRandomData(bytes, sizeof bytes);
        RandomDataGenUtility::updateSeed(bytes, sizeof bytes);
        RandomDataGenUtility::getBSAFERandomDataGenAlgorithm();
    }
    const std::vector<Entry> entries = entryRecords(recorded());
    const struct {
        const char* unit;
        const char* function;
        // A lower bound, not an exact count, because one operation may open the same scope more
        // than once while doing its work.
        size_t atLeast;
    } expected[] = {
        {HOLDER_UNIT, "BSAFEUtility::Algorithm::ctor", 2},
        {HOLDER_UNIT, "BSAFEUtility::Algorithm::dtor", 2},
        {HOLDER_UNIT, "BSAFEUtility::Key::ctor", 2},
        {HOLDER_UNIT, "BSAFEUtility::Key::dtor", 2},
        {HOLDER_UNIT, "operator=", 1},
        {HOLDER_UNIT, "createAlgorithmObject", 1},
        {RANDOM_UNIT, "generateRandomData", 2},  // the operation's seed is drawn with it
        {RANDOM_UNIT, "updateSeed", 1},
        {RANDOM_UNIT, OPERATION_RANDOM, 1},
        {RANDOM_UNIT, "RNG_GenerateRandomData", 3},
        {RANDOM_UNIT, "RNG_UpdateAlgorithm", 3},
    };
    for (const auto& e : expected)
        EXPECT_GE(count(entries, e.unit, e.function), e.atLeast) << e.unit << " " << e.function;
    // The block did call obj() on the copy, so this shows that the accessor opens no scope, not
    // merely that it went unused.
    EXPECT_EQ(count(entries, HOLDER_UNIT, "obj"), 0u);
    // Scopes from any other unit fail the test, so it also notices when something else starts
    // tracing under this level.
    for (const Entry& e : entries)
        EXPECT_TRUE(e.unit == HOLDER_UNIT || e.unit == RANDOM_UNIT) << e.unit << " " << e.function;
}

// Verification, RSA signatures and the symmetric ciphers never draw on
// randomness, so they make no random object; DSA signatures, RSA encryption
// and key generation do.
TEST_F(FactoryTest, OnlyOperationsThatDrawMakeARandomObject)
{
    const Bytes data = bytesOf("counted");
    const TRVKRYKeyPair& rsa = rsaKeyPair();
    const TRVKRYKeyPair& dsa = dsaKeyPair();
    std::unique_ptr<TRVKRYSignatureAlgorithm> rsaSigner(factory_.make_SHA1WithRSA_SignatureAlgorithm(rsa.getPrivateKey()));
    std::unique_ptr<TRVKRYSignatureAlgorithm> dsaSigner(factory_.make_SHA1WithDSA_SignatureAlgorithm(dsa.getPrivateKey()));
    std::unique_ptr<TRVKRYVerificationAlgorithm> rsaVerifier(
        factory_.make_SHA1WithRSA_VerificationAlgorithm(rsa.getPublicKey()));
    std::unique_ptr<TRVKRYVerificationAlgorithm> dsaVerifier(
        factory_.make_SHA1WithDSA_VerificationAlgorithm(dsa.getPublicKey()));
    std::unique_ptr<TRVKRYEncryptionAlgorithm> sealer(factory_.make_RSAPKCS_EncryptionAlgorithm(rsa.getPublicKey()));
    std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory_.make_RSA_PublicKeyGenAlgorithm(512));
    std::unique_ptr<TRVKRYEncryptionAlgorithm> des3(factory_.make_DES3KEYEDECBCIV8_EncryptionAlgorithm(
        secretKey(TRVKRYKey::ALGORITHM_DES3KEY, Bytes(24, 0x5a)), rb(Bytes(8, 1)), 1));
    std::unique_ptr<TRVKRYDecryptionAlgorithm> rc4(
        factory_.make_RC4_DecryptionAlgorithm(secretKey(TRVKRYKey::ALGORITHM_RC4, Bytes(16, 0x5a)), nullptr));
    // The cases below dereference these pointers without further checks, so a factory call that
    // gave null has to stop the test here.
    ASSERT_TRUE(rsaSigner && dsaSigner && rsaVerifier && dsaVerifier && sealer && generator && des3 && rc4);
    // Signatures for the two verification cases are made before any case records, so the random
    // object behind the DSA one isn't counted there.
    const Bytes rsaSignature = bytesOf(rsaSigner->signData(rb(data)));
    const Bytes dsaSignature = bytesOf(dsaSigner->signData(rb(data)));

    const struct {
        const char* what;
        std::function<void()> run;
        // Exact counts, unlike the lower bounds in the test above: one object too many is as much
        // a failure as one missing.
        size_t randomObjects;
    } cases[] = {
        {"triple-DES encryption", [&] { des3->encryptData(rb(data)); }, 0},
        {"RC4 decryption", [&] { rc4->decryptData(rb(data)); }, 0},
        {"RSA signature", [&] { rsaSigner->signData(rb(data)); }, 0},
        {"RSA verification", [&] { EXPECT_TRUE(rsaVerifier->verifyData(rb(data), rb(rsaSignature))); }, 0},
        {"DSA verification", [&] { EXPECT_TRUE(dsaVerifier->verifyData(rb(data), rb(dsaSignature))); }, 0},
        {"DSA signature", [&] { dsaSigner->signData(rb(data)); }, 1},
        {"RSA encryption", [&] { sealer->encryptData(rb(data)); }, 2},  // update and final
        {"RSA key generation", [&] { generator->generateKeyPair(); }, 1},
    };
    for (const auto& c : cases) {
        // Recording restarts for each case, so a count covers that single run and neither the
        // construction of the algorithms nor the cases before it.
        recordTrace(TRVTRACE_ENTER);
        c.run();
        EXPECT_EQ(count(entryRecords(recorded()), RANDOM_UNIT, OPERATION_RANDOM), c.randomObjects) << c.what;
    }
}

} // namespace
