// Private-key wrapping, signatures and the digest interface, checked with
// openssl and published vectors.
#include "algorithmidentifier.h"
#include "asn_bitstring.h"
#include "commandrunner.h"
#include "encryptedprivatekeyinfo.h"
#include "kmtest.h"
#include "privatekeyinfo.h"
#include "trvasnoid.h"
#include "trvkmguard.h"

#include <future>
#include <sstream>

using namespace kmtest;

namespace {

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

TRVBuffer password()
{
    return TRVKRYUtility::getPasswordAsBuffer(fixture::readText(fixture::path("trvkmlib/password.txt")).c_str());
}

template <class T>
std::unique_ptr<T> decoded(const Bytes& der)
{
    // The object is handed over in a unique_ptr, so a caller that dereferences a temporary, as
    // unwrap does, may use the reference only until the end of that statement.
    std::unique_ptr<T> object(new T);
    decode(der, *object);
    return object;
}

// The unwrapped key's DER, or the code the unwrapping was refused with.
int unwrap(const Bytes& epki, const TRVBuffer& pw, Bytes& key)
{
    return KMCMS_Guarded([&] {
        PrivateKeyInfo result;
        KMCMS_GetPrivateKeyInfo(*decoded<EncryptedPrivateKeyInfo>(epki), pw, result);
        // key is written only once KMCMS_GetPrivateKeyInfo has returned normally. After a refusal
        // it still holds what the caller put there, so check the returned code before reading it.
        key = derOf(result);
        return 0;
    });
}

std::string asn1parse(const Bytes& der)
{
    const CommandResult parsed = runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-inform", "DER"}, der);
    // A failed openssl run is recorded but does not stop the test, and the callers then search
    // whatever text came out.
    EXPECT_EQ(parsed.status, 0);
    return std::string(parsed.out.begin(), parsed.out.end());
}

// A line of asn1parse output with the element and, after the last
// occurrence of the marker, exactly so many characters.
bool hasLine(const std::string& text, const std::string& element, const std::string& marker, size_t rest)
{
    // The last occurrence of the marker counts, since a line of asn1parse holds several colons.
    // With the marker ":05" and a rest of 0, a line ending in ":05" matches, while ":0510" has two
    // characters left over and does not.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.rfind(marker);
        if (line.find(element) != std::string::npos && at != std::string::npos &&
            line.size() - at - marker.size() == rest)
            return true;
    }
    return false;
}

TEST(PrivateKeyWrapping, FreshSaltFiveIterationsAndTheKeyBack)
{
    const Bytes key = data("key.p8");  // openssl pkcs8 -nocrypt -outform DER
    const auto privateKey = decoded<PrivateKeyInfo>(key);
    EncryptedPrivateKeyInfo first, second;
    KMCMS_GetEncryptedPrivateKeyInfo(*privateKey, password(), first);
    KMCMS_GetEncryptedPrivateKeyInfoWithPBE_DESCBC_MD2(*privateKey, password(), second);
    // Key and password are the same in both calls, so equal encodings would mean that the salt had
    // been repeated.
    EXPECT_NE(derOf(first), derOf(second));
    for (const EncryptedPrivateKeyInfo* wrapped : {&first, &second}) {
        const std::string text = asn1parse(derOf(*wrapped));
        EXPECT_NE(text.find(":pbeWithMD2AndDES-CBC"), std::string::npos) << text;
        // Eight octets of salt print as 16 hex digits. The exact count keeps the encrypted key,
        // also an OCTET STRING but far longer, from matching in its place.
        EXPECT_TRUE(hasLine(text, "prim: OCTET STRING", "[HEX DUMP]:", 16)) << text;
        // The iteration count must be the whole value, hence a rest of 0 after ":05".
        EXPECT_TRUE(hasLine(text, "prim: INTEGER", ":05", 0)) << text;
        Bytes back;
        ASSERT_EQ(unwrap(derOf(*wrapped), password(), back), 0);
        EXPECT_EQ(back, key);
    }
}

TEST(PrivateKeyWrapping, OutsideToolsWrapsUnwrapAndWrongPasswordsFail)
{
    const Bytes key = data("key.p8");
    for (const char* file : {"md5des.epki", "md2des.epki"}) {
        Bytes back;
        EXPECT_EQ(unwrap(data(file), password(), back), 0) << file;
        EXPECT_EQ(back, key) << file;
        // The empty password and one with a blank at its end must be refused like any other wrong
        // one.
        for (const char* wrong : {"key pass 2", "", "key pass 1 "}) {
            const int rc = unwrap(data(file), TRVKRYUtility::getPasswordAsBuffer(wrong), back);
            // Two kinds of code are right here. A wrong password gives a wrong DES key, and the
            // decryption mostly ends in bad padding, which is a crypto error. Garbage can by
            // chance end like valid padding, and then it is the parsing of the key that fails. The
            // range test relies on the crypto codes lying between these two constants.
            EXPECT_TRUE(rc == TRVKM_ERR_ASN || (rc >= TRVKM_ERR_CRYPTO && rc <= TRVKM_ERR_CRYPTO_UNSUPPORTED_ALGORITHM))
                << file << " '" << wrong << "': " << rc;
        }
    }
}

TEST(PrivateKeyWrapping, SignaturesMatchOpenssl)
{
    const Bytes message = {'a', 'b', 'c'};
    AlgorithmIdentifier md5WithRSA;
    // The digest named here has to be the one given to openssl as -md5 below, or the two
    // signatures cannot agree.
    decode(fixture::fromHex("300d06092a864886f70d0101040500"), md5WithRSA);
    asn_bitstring signature;
    KMCMS_SignData(*decoded<PrivateKeyInfo>(data("key.p8")), TRVBuffer(message.size(), message.data()), md5WithRSA,
                   signature);
    // An RSA signature with PKCS #1 v1.5 padding has no random part, so the same key and message
    // give the same octets and the outputs can be compared whole.
    const CommandResult expected = runCommand(
        openssl({"dgst", "-md5", "-sign", fixture::path("trvkmlib/key.pem")}), message);
    ASSERT_EQ(expected.status, 0);
    // openssl writes the bare signature octets, so the BIT STRING has to be turned into plain
    // octets before the comparison.
    const TRVBuffer bytes = TRVKRYUtility::convertBitString(signature);
    EXPECT_EQ(Bytes(bytes.getValue(), bytes.getValue() + bytes.getLength()), expected.out);
    const Bytes sha1 = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                        0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    const TRVBuffer digest = KMCMS_SHA1_DigestData(TRVBuffer(message.size(), message.data()));
    EXPECT_EQ(Bytes(digest.getValue(), digest.getValue() + digest.getLength()), sha1);
    // Random octets have no expected value, so only the length is checked.
    EXPECT_EQ(KMCMS_GenerateRandomData(24, nullptr).getLength(), 24u);
}

typedef int (*Maker)(trvkm_algorithm*);

struct DigestCase {
    const char* name;
    Maker make;
    // Two hex digits for each octet, in lower case as toHex is expected to give them: 32 digits
    // for the 16 octets of MD5, 40 for the 20 of SHA1.
    const char* abc;  // the published digest of "abc"
};

const DigestCase kDigests[] = {
    {"MD2", KMCMS_Make_MD2_DigestAlgorithm, "da853b0d3f88d99b30283a69e6ded6bb"},  // RFC 1319
    {"MD5", KMCMS_Make_MD5_DigestAlgorithm, "900150983cd24fb0d6963f7d28e17f72"},  // RFC 1321
    {"SHA1", KMCMS_Make_SHA1_DigestAlgorithm, "a9993e364706816aba3e25717850c26c9cd0d89d"},  // FIPS 180
};

TEST(DigestInterface, MakersRefuseBeforeInit)
{
    // This case can only be seen while no factory exists. The tests below call TRVKM_Init, so this
    // one stands before them and is skipped when the library has already been set up.
    if (KMCMS_GetAlgorithmFactory() != nullptr)
        GTEST_SKIP() << "the library was set up by an earlier test of this process";
    for (const DigestCase& c : kDigests) {
        // The 9 is a mark: a refused maker must leave the record as it was, and the check below
        // would show a write to kind.
        trvkm_algorithm algorithm = {9, nullptr};
        EXPECT_EQ(c.make(&algorithm), TRVKM_ERR_NOT_INITIALIZED) << c.name;
        EXPECT_EQ(algorithm.kind, 9) << c.name;
    }
}

TEST(DigestInterface, PublishedDigestsOfAbc)
{
    ASSERT_EQ(TRVKM_Init(), 0);
    unsigned char abc[] = {'a', 'b', 'c'};
    const trvkm_buffer input = {3, abc};
    for (const DigestCase& c : kDigests) {
        trvkm_algorithm algorithm;
        trvkm_buffer out;
        // Both records are uninitialized locals, so they are cleared before the library sees them.
        // The order after that is maker, init, updates, final, and then the two free calls.
        KMCMS_InitAlgorithm(&algorithm);
        KMCMS_InitBuffer(&out);
        ASSERT_EQ(c.make(&algorithm), 0) << c.name;
        EXPECT_EQ(algorithm.kind, TRVKM_ALGORITHM_DIGEST);
        EXPECT_EQ(KMCMS_DigestDataInit(&algorithm), 0);
        // An update with a null buffer succeeds and adds nothing, as the digest below is still
        // that of the three letters.
        EXPECT_EQ(KMCMS_DigestDataUpdate(&algorithm, nullptr), 0);
        EXPECT_EQ(KMCMS_DigestDataUpdate(&algorithm, &input), 0);
        EXPECT_EQ(KMCMS_DigestDataFinal(&algorithm, &out), 0);
        EXPECT_EQ(fixture::toHex(out.data, out.length), c.abc) << c.name;
        EXPECT_EQ(out.length * 2, std::strlen(c.abc)) << c.name;
        KMCMS_FreeBuffer(&out);
        EXPECT_EQ(out.data, nullptr);
        KMCMS_FreeAlgorithm(&algorithm);
        EXPECT_EQ(algorithm.algorithm, nullptr);
    }
}

TEST(DigestInterface, BadRecordsAre57AndTheFactoryMutexIsFreeAfter)
{
    ASSERT_EQ(TRVKM_Init(), 0);
    for (const DigestCase& c : kDigests)
        EXPECT_EQ(c.make(nullptr), TRVKM_ERR_PARAMETER) << c.name;
    const unsigned int factoryMutex = KMCMS_GetFactoryMutexHandle();
    // The request comes from a second thread because a recursive mutex would let its own holder in
    // again. If a refused maker had kept the mutex, this thread would block and the wait below
    // would run out after ten seconds.
    auto other = std::async(std::launch::async, [&] {
        TRVKM_RequestMutex(factoryMutex);
        TRVKM_ReleaseMutex(factoryMutex);
    });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    trvkm_algorithm cleared;
    // A record that was cleared but never given to a maker holds no algorithm, and each digest
    // step must refuse it.
    KMCMS_InitAlgorithm(&cleared);
    trvkm_buffer out;
    KMCMS_InitBuffer(&out);
    EXPECT_EQ(KMCMS_DigestDataInit(&cleared), TRVKM_ERR_PARAMETER);
    EXPECT_EQ(KMCMS_DigestDataUpdate(&cleared, nullptr), TRVKM_ERR_PARAMETER);
    EXPECT_EQ(KMCMS_DigestDataFinal(&cleared, &out), TRVKM_ERR_PARAMETER);
    EXPECT_EQ(KMCMS_DigestDataInit(nullptr), TRVKM_ERR_PARAMETER);
    trvkm_algorithm md5;
    KMCMS_InitAlgorithm(&md5);
    ASSERT_EQ(KMCMS_Make_MD5_DigestAlgorithm(&md5), 0);
    // Here the algorithm is good and only the output is missing, so the refusal comes from the
    // null buffer. The algorithm still has to be freed afterwards.
    EXPECT_EQ(KMCMS_DigestDataFinal(&md5, nullptr), TRVKM_ERR_PARAMETER);
    KMCMS_FreeAlgorithm(&md5);

    const TRVBuffer empty;
    // An empty buffer converts to length 0 with a null pointer. Freeing such a record, or passing
    // a null one, must do no harm.
    KMCMS_ConvertBuffer(&empty, out);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.data, nullptr);
    KMCMS_FreeBuffer(&out);
    KMCMS_FreeBuffer(nullptr);
    EXPECT_EQ(KMCMS_ConvertBuffer(static_cast<const trvkm_buffer*>(nullptr)).getLength(), 0u);
}

}  // namespace
