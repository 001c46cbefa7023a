// Keys between the ASN.1 structures and TRVKRYKey, and key sizes, over keys
// openssl made (tests/data/kryutility, sizes as openssl pkey -text prints).
#include "asn_bitstring.h"
#include "asn_codes.h"
#include "asn_integer.h"
#include "privatekeyinfo.h"
#include "subjectpublickeyinfo.h"
#include "toolboxtest.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvkryutility.h"

#include <sstream>

using namespace toolboxtest;
using U = TRVKRYUtility;

namespace {

// The bit count openssl printed for each fixture key.
unsigned int opensslBits(const std::string& name)
{
    // Each line holds a key name and a bit count separated by white space, and the first line
    // whose name matches gives the answer.
    for (const std::string& line : fixture::readLines(fixture::path("kryutility/key-bits.txt"))) {
        std::istringstream fields(line);
        std::string key;
        unsigned int bits = 0;
        // A line without a number after the name fails extraction and is skipped, so a blank or
        // malformed line can't match.
        if (fields >> key >> bits && key == name)
            return bits;
    }
    // ADD_FAILURE marks the test failed but doesn't stop it. The 0 returned then makes the
    // caller's size comparison fail as well.
    ADD_FAILURE() << "no bit count for " << name;
    return 0;
}

// N is deduced from the array, so the arc count can't drift from the arcs passed. The ASSERT
// inside returns from this helper only, and the calling test runs on after a failure.
template <size_t N>
void setOID(AlgorithmIdentifier& algorithm, const TRVASNOID::arc_t (&arcs)[N])
{
    ASSERT_EQ(algorithm.algorithm.set_value(arcs, N), 0);
}

// The DER of an ASN.1 object.
Bytes derOf(const asn_object& object)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return bytes(der);
}

// The DSA fixture under the OIW identifier.
void readOIWDSA(SubjectPublicKeyInfo& spki, PrivateKeyInfo& pki)
{
    // Both halves are decoded first and only their algorithm identifiers are replaced, so the DSA
    // parameters and key values remain those openssl wrote.
    decode(fixtureBytes("dsa-1024.spki"), spki);
    decode(fixtureBytes("dsa-1024.p8"), pki);
    setOID(spki.algorithm, TRVASNOID::VALUE_DSA);
    setOID(pki.privateKeyAlgorithm, TRVASNOID::VALUE_DSA);
}

// Four sizes must agree for each key: from the two ASN.1 structures, and from the two TRVKRYKey
// objects converted from them.
TEST(ToolboxKeys, RSAModulusSizesOfOpensslKeys)
{
    // The size rule counts to the next multiple of 4 bits.
    const struct {
        const char* name;
        unsigned int expected;
    } keys[] = {{"rsa-512", 512}, {"rsa-1023", 1024}, {"rsa-1024", 1024}, {"rsa-2048", 2048}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        // Ties the table to openssl's own count. For rsa-1023, (1023 + 3) / 4 is 256 in integer
        // division, and 256 * 4 gives 1024. For rsa-512, 515 / 4 is 128, which gives 512 again.
        EXPECT_EQ((opensslBits(k.name) + 3) / 4 * 4, k.expected);
        SubjectPublicKeyInfo spki;
        PrivateKeyInfo pki(ASN_SENSITIVE);
        decode(fixtureBytes(std::string(k.name) + ".spki"), spki);
        decode(fixtureBytes(std::string(k.name) + ".p8"), pki);
        EXPECT_EQ(U::getModulusBits_RSA(spki), k.expected);
        EXPECT_EQ(U::getModulusBits_RSA(pki), k.expected);
        const TRVKRYKey publicKey = U::convertPublicKey(spki);
        const TRVKRYKey privateKey = U::convertPrivateKey(pki);
        EXPECT_EQ(publicKey.getAlgorithm(), TRVKRYKey::ALGORITHM_RSA);
        EXPECT_EQ(privateKey.getType(), TRVKRYKey::TYPE_PRIVATE);
        EXPECT_EQ(privateKey.getFormat(), TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER);
        // The blob has to equal the fixture byte for byte, so decoding and converting must not
        // change the encoding of the key.
        EXPECT_EQ(bytes(privateKey.getKeyBlob()), fixtureBytes(std::string(k.name) + ".p8"));
        EXPECT_EQ(U::getKeySizeInBits(publicKey), k.expected);
        EXPECT_EQ(U::getKeySizeInBits(privateKey), k.expected);
    }
}

TEST(ToolboxKeys, IntegerSizeRule)
{
    // Contents are big-endian hex. Leading zero bytes don't count, so 0080 gives 8, and a zero
    // high digit in the first remaining byte takes off 4: 0f and 127 bytes of ff make 128 * 8 - 4
    // = 1020. With 10 in front the true length is 1021 bits, which rounds up to 1024. Zero still
    // counts as 4.
    const struct {
        std::string contents;
        unsigned int bits;
    } cases[] = {
        {"00", 4}, {"01", 4}, {"0080", 8}, {"7f", 8}, {"0f" + std::string(254, 'f'), 1020},
        {"10" + std::string(254, '0'), 1024}, {"7f" + std::string(254, '0'), 1024},
        {"0000" + std::string(2, '1'), 8},
    };
    for (const auto& c : cases) {
        // Some contents are 256 digits long, so the trace shows only the first eight.
        SCOPED_TRACE(c.contents.substr(0, 8));
        const Bytes contents = fixture::fromHex(c.contents);
        asn_integer value;
        // The raw content bytes are set directly, which allows forms such as 000011 that minimal
        // DER would not contain.
        ASSERT_EQ(value.set_value(contents.data(), contents.size()), 0);
        EXPECT_EQ(U::getModulusBits_RSA(value), c.bits);
    }
}

// openssl writes the X9.57 identifier; the OIW one names the same key.
TEST(ToolboxKeys, DSAKeysConvertUnderEitherIdentifier)
{
    // 1024 is already a multiple of 4, so rounding can't hide a difference between openssl's count
    // and the toolbox's.
    const unsigned int bits = opensslBits("dsa-1024");
    ASSERT_EQ(bits, 1024u);
    for (const bool oiw : {false, true}) {
        SCOPED_TRACE(oiw ? "OIW" : "X9.57");
        SubjectPublicKeyInfo spki;
        PrivateKeyInfo pki(ASN_SENSITIVE);
        if (oiw) {
            readOIWDSA(spki, pki);
        } else {
            decode(fixtureBytes("dsa-1024.spki"), spki);
            decode(fixtureBytes("dsa-1024.p8"), pki);
        }
        EXPECT_EQ(U::getPrimeBits_DSA(spki), bits);
        EXPECT_EQ(U::getPrimeBits_DSA(pki), bits);
        const TRVKRYKey publicKey = U::convertPublicKey(spki);
        const TRVKRYKey privateKey = U::convertPrivateKey(pki);
        EXPECT_EQ(publicKey.getAlgorithm(), TRVKRYKey::ALGORITHM_DSA);
        EXPECT_EQ(privateKey.getAlgorithm(), TRVKRYKey::ALGORITHM_DSA);
        EXPECT_EQ(U::getKeySizeInBits(publicKey), bits);
        EXPECT_EQ(U::getKeySizeInBits(privateKey), bits);
        // The key bits are no RSA key.
        EXPECT_EQ(raisedCode([&] { U::getModulusBits_RSA(spki); }) >> 16, 0x04E8);
        // The shift keeps the upper 16 bits of the code, so the check accepts whichever error of
        // that group the parser raises.
        EXPECT_EQ(raisedCode([&] { U::getModulusBits_RSA(pki); }) >> 16, 0x04E8);
    }
    // Another key algorithm is refused.
    SubjectPublicKeyInfo ec;
    // The contents are still the DSA fixture's and only the identifier changes, so the refusal can
    // come from nothing but the identifier.
    decode(fixtureBytes("dsa-1024.spki"), ec);
    const TRVASNOID::arc_t ecPublicKey[] = {1, 2, 840, 10045, 2, 1};
    setOID(ec.algorithm, ecPublicKey);
    EXPECT_EQ(raisedMessage([&] { U::convertPublicKey(ec); }), "asnKey contains invalid key algorithm");
    // This key is labelled DSA without going through convertPublicKey, while its blob names
    // another algorithm. The size query must therefore read the identifier in the blob and not
    // rely on the label. The DER is a temporary that ends with this statement, so the query below
    // also depends on the key holding its own bytes.
    const TRVKRYKey madeOtherwise(TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::ALGORITHM_DSA,
                                  TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, view(derOf(ec)));
    EXPECT_EQ(raisedCode([&] { U::getKeySizeInBits(madeOtherwise); }), TRVKRY_ERR_INVALID_KEY);
}

// Dss-Parms the parser must refuse with ASN_INVALID_ENCODING, never read
// past: each is a whole SEQUENCE element as the parameters hold it.
TEST(ToolboxKeys, MalformedDSAParametersAreRefused)
{
    // In each row the outer length is right and the fault lies in the tag or further in. In
    // 3006020901020304, for example, p claims 9 bytes where 4 are left, and in
    // 300d02840000000101... a length of 1 is spelled in four bytes.
    const struct {
        const char* what;
        const char* parameters;
    } cases[] = {
        {"empty sequence", "3000"},
        {"p only", "3003020101"},
        {"g missing", "3006020101020101"},
        {"p longer than the sequence", "3006020901020304"},
        {"q cut short", "30080201010204010101"},
        {"an element after g", "300b0201010201010201010500"},
        {"a fourth integer", "300c020101020101020101020101"},
        {"p of no bytes", "30080200020101020101"},
        {"p not an integer", "3009040101020101020101"},
        {"four length bytes", "300d02840000000101020101020101"},
        {"indefinite p", "300a02800101020101020101"},
        {"length bytes missing", "30020281"},
        {"not a sequence", "3109020101020101020101"},
    };
    SubjectPublicKeyInfo spki;
    PrivateKeyInfo pki(ASN_SENSITIVE);
    readOIWDSA(spki, pki);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes tlv = fixture::fromHex(c.parameters);
        r_buffer_t in = view(tlv);
        // Reading succeeds even for these rows, since the parameters are taken as one element
        // whose contents are not looked into here. The fault first shows when the prime is wanted.
        ASSERT_EQ(spki.algorithm.parameters.read(in), 0);
        EXPECT_EQ(raisedCode([&] { U::getPrimeBits_DSA(spki); }), ASN_INVALID_ENCODING);
        // Conversion doesn't examine the parameters either, so it has to succeed. The same error
        // then comes from the size query, which parses the blob.
        const TRVKRYKey key = U::convertPublicKey(spki);
        EXPECT_EQ(raisedCode([&] { U::getKeySizeInBits(key); }), ASN_INVALID_ENCODING);
    }
}

TEST(ToolboxKeys, ConversionFromTRVKRYKeyChecksTypeThenFormat)
{
    const Bytes spkiDer = fixtureBytes("rsa-1024.spki");
    const Bytes pkiDer = fixtureBytes("rsa-1024.p8");
    SubjectPublicKeyInfo spki;
    PrivateKeyInfo pki(ASN_SENSITIVE);
    // The first two keys are well formed. The two clear ones hold the same bytes and the right
    // type, and differ in the format alone.
    const TRVKRYKey publicKey(TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::ALGORITHM_RSA,
                              TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, view(spkiDer));
    const TRVKRYKey privateKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA,
                               TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER, view(pkiDer));
    const TRVKRYKey clearPublic(TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                                view(spkiDer));
    const TRVKRYKey clearPrivate(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                                 view(pkiDer));
    // The private key is wrong here in both type and format, and the message names the type, which
    // shows that the type is checked first. The public key below does the same for the other
    // direction.
    EXPECT_EQ(raisedMessage([&] { U::convertPublicKey(privateKey, spki); }), "key contains invalid key type");
    EXPECT_EQ(raisedMessage([&] { U::convertPublicKey(clearPublic, spki); }), "key contains invalid key format");
    EXPECT_EQ(raisedMessage([&] { U::convertPrivateKey(publicKey, pki); }), "key contains invalid key type");
    EXPECT_EQ(raisedMessage([&] { U::convertPrivateKey(clearPrivate, pki); }), "key contains invalid key format");
    EXPECT_EQ(raisedCode([&] { U::convertPublicKey(privateKey, spki); }), TRV_ERR_INVALID_ARGUMENT);

    // The outputs passed to the refused calls are used again here, so a refusal must leave them
    // fit for a later conversion.
    U::convertPublicKey(publicKey, spki);
    U::convertPrivateKey(privateKey, pki);
    EXPECT_EQ(bytes(TRVASNUtility::getDEREncoding(spki)), spkiDer);
    EXPECT_EQ(bytes(TRVASNUtility::getDEREncoding(pki)), pkiDer);
}

TEST(ToolboxKeys, SizesOfOtherFormats)
{
    // The size of a clear key is its whole length, 24 * 8 = 192, so the DES parity bits are
    // counted in and the result is not 168.
    const Bytes threeKeyDES(24, 0x5a);
    EXPECT_EQ(U::getKeySizeInBits(TRVKRYKey(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES3KEY,
                                            TRVKRYKey::FORMAT_CLEAR_BUFFER, view(threeKeyDES))),
              192u);
    // No size can be worked out for these two formats, and the query must raise instead of
    // counting the blob's bytes as it does for a clear buffer.
    for (TRVKRYKey::Format format : {TRVKRYKey::FORMAT_NONE, TRVKRYKey::FORMAT_PKCS11}) {
        const TRVKRYKey key(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, format, view(threeKeyDES));
        EXPECT_EQ(raisedCode([&] { U::getKeySizeInBits(key); }), TRVKRY_ERR_INVALID_KEY) << int(format);
    }
}

TEST(ToolboxKeys, BitStringsInAndOut)
{
    const Bytes value(128, 0xa5);
    asn_bitstring bits;
    // The length is given in bits. 1020 bits need 127.5 bytes, so the buffer made from them has
    // 128.
    ASSERT_EQ(bits.set_value(value.data(), 1020), 0);
    EXPECT_EQ(U::convertBitString(bits).getLength(), 128u);
    // Going back, whole bytes are taken: 128 * 8 = 1024 bits replace the 1020 set before.
    U::convertBitString(view(value), bits);
    const unsigned char* back = nullptr;
    unsigned long count = 0;
    ASSERT_EQ(bits.get_value(back, count), 0);
    EXPECT_EQ(count, 1024u);
    EXPECT_EQ(Bytes(back, back + 128), value);
}

}  // namespace
