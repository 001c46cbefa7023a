// Requests, PKCS #8 keys, RSA keys and SPKAC against the openssl fixtures.
#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "pbeparameter.h"
#include "privatekeyinfo.h"
#include "rsaprivatekey.h"
#include "rsapublickey.h"
#include "trvasnoid.h"
#include "trvasnsignedpublickeyandchallenge.h"
#include "x509test.h"

#include <map>
#include <sstream>

namespace {

using namespace x509test;

Bytes load(const std::string& name) { return fixture::readBytes(fixture::path("x509/" + name)); }

// Reads a fixture as T and requires that writing it gives the file's bytes again. A failed ASSERT
// ends this call alone, so the files after it are still tried.
template <class T>
void expectRoundTrip(const std::string& file)
{
    Bytes der = load(file);
    auto object = decodeWhole<T>(der, file);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(fixture::toHex(encode(*object)), fixture::toHex(der)) << file;
}

TEST(PKCSFixtures, EveryFileWritesTheSameBytes)
{
    expectRoundTrip<CertificationRequest>("req-attrs.der");
    expectRoundTrip<CertificationRequest>("req-noattrs.der");
    expectRoundTrip<PrivateKeyInfo>("key-pkcs8.der");
    expectRoundTrip<EncryptedPrivateKeyInfo>("key-pkcs8-enc.der");
    expectRoundTrip<RSAPrivateKey>("key-rsa.der");
    expectRoundTrip<RSAPublicKey>("pub-rsa.der");
    expectRoundTrip<SubjectPublicKeyInfo>("pub-spki.der");
    expectRoundTrip<TRVASNSignedPublicKeyAndChallenge>("spkac.der");
}

// Lists the attribute types as dotted OIDs in the order in which the set holds them, so callers
// can compare order as well as content.
std::vector<std::string> attributeTypes(const Attributes& set)
{
    std::vector<std::string> types;
    for (int i = 0; i < set.get_child_count(); ++i)
        types.push_back(dotted(static_cast<const Attribute*>(set.get_child(i))->type));
    return types;
}

TEST(PKCSRequest, AttributesWithAndWithout)
{
    auto with = decodeWhole<CertificationRequest>(load("req-attrs.der"), "req-attrs");
    auto without = decodeWhole<CertificationRequest>(load("req-noattrs.der"), "req-noattrs");
    // Both pointers are followed below, so a failed decode has to end the test here.
    ASSERT_TRUE(with && without);
    // challengePassword, unstructuredName, extensionRequest (PKCS #9).
    EXPECT_EQ(attributeTypes(with->certificationRequestInfo.attributes.value()),
              (std::vector<std::string>{"1.2.840.113549.1.9.7", "1.2.840.113549.1.9.2",
                                        "1.2.840.113549.1.9.14"}));
    // A request without attributes still carries the element: it is present with no children and
    // closes the info as a000, tag [0] with length 0.
    EXPECT_TRUE(without->certificationRequestInfo.attributes.is_present());
    EXPECT_EQ(without->certificationRequestInfo.attributes->get_child_count(), 0);
    Bytes info = encode(without->certificationRequestInfo);
    EXPECT_EQ(fixture::toHex(Bytes(info.end() - 2, info.end())), "a000");
    long version = -1;
    ASSERT_EQ(with->certificationRequestInfo.version.get_value(version), 0);
    EXPECT_EQ(version, 0);

    const auto expected = fixture::readKeyValues(fixture::path("x509/expected.txt"));
    // Both sides are brought to one text form before they are compared, since the expected file
    // holds the subject as openssl printed it.
    EXPECT_EQ(rfc2253(with->certificationRequestInfo.subject),
              opensslName(expected.find("req-attrs.subject")->second));
    EXPECT_EQ(rfc2253(without->certificationRequestInfo.subject),
              opensslName(expected.find("req-noattrs.subject")->second));
}

TEST(PKCSRequest, NewRequestInfoWritesEmptyAttributes)
{
    auto request = decodeWhole<CertificationRequest>(load("req-noattrs.der"), "req-noattrs");
    ASSERT_NE(request, nullptr);
    // attributes is deliberately not touched. Subject and key are copied through their encodings,
    // so the final comparison with the fixture, which ends in a000, shows that an untouched set is
    // written as an empty element.
    CertificationRequestInfo fresh;
    ASSERT_EQ(fresh.version.set_value(0L), 0);
    ASSERT_EQ(decode(fresh.subject, encode(request->certificationRequestInfo.subject)), 0);
    ASSERT_EQ(decode(fresh.subjectPKInfo, encode(request->certificationRequestInfo.subjectPKInfo)), 0);
    EXPECT_EQ(encode(fresh), encode(request->certificationRequestInfo));
}

TEST(PKCSPrivateKey, AttributesOfANewKeyAreWrittenEmpty)
{
    PrivateKeyInfo key(ASN_SENSITIVE);
    ASSERT_EQ(key.version.set_value(0L), 0);
    ASSERT_EQ(key.privateKeyAlgorithm.algorithm.set_value(TRVASNOID::VALUE_RSA, 7), 0);
    // 0500 is a DER NULL, the parameters that go with the RSA algorithm identifier.
    ASSERT_EQ(decode(key.privateKeyAlgorithm.parameters, der("0500")), 0);
    // An empty SEQUENCE takes the place of a real key; privateKey is an OCTET STRING and holds the
    // two bytes as they are.
    const unsigned char secret[] = {0x30, 0x00};
    ASSERT_EQ(key.privateKey.set_value(secret, 2), 0);
    // 0x18 is 24 bytes: 3 for the version, 15 for the algorithm, 4 for the key and 2 for the empty
    // attributes.
    EXPECT_EQ(hexOf(key), "3018020100300d06092a864886f70d0101010500" "04023000" "a000");
    // The security level given to the record's constructor has to reach the member that holds the
    // key.
    EXPECT_EQ(key.privateKey.get_security(), ASN_SENSITIVE);

    // Read from DER without the [0] element, it is written again without it.
    Bytes der = load("key-pkcs8.der");
    PrivateKeyInfo read;
    ASSERT_EQ(decode(read, der), 0);
    EXPECT_FALSE(read.attributes.is_present());
    EXPECT_EQ(encode(read), der);
}

// Writing caches the record's DER, key bytes included: that copy must be
// wiped like the key itself.
TEST(PKCSPrivateKey, CachedEncodingOfASensitiveKeyIsSensitive)
{
    Bytes der = load("key-pkcs8.der");
    for (security_t sec : {ASN_SENSITIVE, ASN_ORDINARY}) {
        PrivateKeyInfo key(sec);
        ASSERT_EQ(decode(key, der), 0);
        // Encoding has to come before the two checks below, because it is the write that fills the
        // cache they look at.
        ASSERT_EQ(encode(key), der);
        ASSERT_TRUE(key.is_encoding_valid());
        EXPECT_EQ(key.get_cached_encoding().is_sensitive(), sec == ASN_SENSITIVE);
        // The algorithm identifier holds no secret and stays ordinary even inside a sensitive key.
        EXPECT_EQ(key.privateKeyAlgorithm.get_security(), ASN_ORDINARY);
    }
}

TEST(PKCSPrivateKey, EncryptedKeyCarriesPBEParameters)
{
    auto encrypted = decodeWhole<EncryptedPrivateKeyInfo>(load("key-pkcs8-enc.der"), "key-pkcs8-enc");
    ASSERT_NE(encrypted, nullptr);
    // The 7 is the number of arcs in the OID constant.
    EXPECT_TRUE(encrypted->encryptionAlgorithm.algorithm.is_equal(TRVASNOID::VALUE_PBEWithMD5AndDESCBC, 7));
    PBEParameter pbe;
    // The parameters' syntax depends on the algorithm, so they are written out and decoded again
    // as the type that the OID checked above calls for.
    ASSERT_EQ(decode(pbe, encode(encrypted->encryptionAlgorithm.parameters)), 0);
    const unsigned char* salt = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(pbe.salt.get_value(salt, length), 0);
    EXPECT_EQ(length, 8u);
    long count = 0;
    ASSERT_EQ(pbe.iterationCount.get_value(count), 0);
    EXPECT_EQ(count, 2048);  // openssl's default iteration count
}

TEST(PKCSPrivateKey, PBEParameterLayout)
{
    PBEParameter pbe;
    const unsigned char salt[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(pbe.salt.set_value(salt, 8), 0);
    ASSERT_EQ(pbe.iterationCount.set_value(5L), 0);
    // 0x0d is 13 bytes: 10 for the salt with its header and 3 for the count.
    EXPECT_EQ(hexOf(pbe), "300d04080102030405060708020105");
}

TEST(PKCSRSAKeys, PublicFormsHoldTheSameKey)
{
    auto spki = decodeWhole<SubjectPublicKeyInfo>(load("pub-spki.der"), "pub-spki");
    auto rsa = decodeWhole<RSAPublicKey>(load("pub-rsa.der"), "pub-rsa");
    ASSERT_TRUE(spki && rsa);
    const unsigned char* bits = nullptr;
    unsigned long count = 0;
    ASSERT_EQ(spki->subjectPublicKey.get_value(bits, count), 0);
    // get_value counts a BIT STRING in bits, hence the division by 8. The bits are a complete
    // RSAPublicKey, so they must equal the file that holds the bare key.
    EXPECT_EQ(Bytes(bits, bits + count / 8), load("pub-rsa.der"));

    const unsigned char* modulus = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(rsa->modulus.get_value(modulus, length), 0);
    // 2048 bits are 256 bytes. Their top bit is set, and a DER INTEGER would then read as
    // negative, so a zero byte goes in front and makes 257.
    EXPECT_EQ(length, 257u) << "the leading zero of a 2048-bit modulus is kept";
    EXPECT_EQ(modulus[0], 0);
    long e = 0;
    ASSERT_EQ(rsa->publicExponent.get_value(e), 0);
    EXPECT_EQ(e, 65537);
}

TEST(PKCSRSAKeys, PrivateKeyIsTheContentsOfThePKCS8Key)
{
    auto info = decodeWhole<PrivateKeyInfo>(load("key-pkcs8.der"), "key-pkcs8");
    ASSERT_NE(info, nullptr);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(info->privateKey.get_value(bytes, length), 0);
    // The OCTET STRING's contents are the full DER of an RSAPrivateKey, so the same bytes are
    // first compared with the bare key file and then decoded.
    Bytes inner(bytes, bytes + length);
    EXPECT_EQ(inner, load("key-rsa.der"));
    RSAPrivateKey key(ASN_SENSITIVE);
    ASSERT_EQ(decode(key, inner), 0);
    // As with PrivateKeyInfo, the level given to the constructor must reach the members; prime1
    // stands for the secret numbers.
    EXPECT_EQ(key.prime1.get_security(), ASN_SENSITIVE);
    EXPECT_EQ(encode(key), inner);
}

// The hex blocks of "openssl pkey -text" (key.txt) by their heading.
std::map<std::string, std::string> printedKeyNumbers()
{
    std::map<std::string, std::string> numbers;
    std::istringstream text(fixture::readText(fixture::path("x509/key.txt")));
    // The heading of the block being read, or empty outside a block, where indented lines are
    // skipped.
    std::string current;
    for (std::string line; std::getline(text, line);) {
        // An unindented line ending in a colon opens a block: "prime1:" sets current to prime1.
        // Lines indented by four spaces are appended as printed, separators included. Any other
        // line closes the block, as the publicExponent line does, which has its value on the same
        // line.
        if (line.size() > 1 && line.back() == ':' && line[0] != ' ')
            current = line.substr(0, line.size() - 1);
        else if (!current.empty() && line.compare(0, 4, "    ") == 0)
            numbers[current] += line;
        else
            current.clear();
    }
    return numbers;
}

TEST(PKCSRSAKeys, NumbersReadBackWhatOpensslPrinted)
{
    RSAPrivateKey key(ASN_SENSITIVE);
    ASSERT_EQ(decode(key, load("key-rsa.der")), 0);
    auto rsa = decodeWhole<RSAPublicKey>(load("pub-rsa.der"), "pub-rsa");
    ASSERT_NE(rsa, nullptr);
    const std::map<std::string, std::string> printed = printedKeyNumbers();
    // modulus stands here twice, once from the private key and once from the public key, so both
    // are held against the same printed number.
    const std::pair<const char*, const asn_integer*> numbers[] = {
        {"modulus", &key.modulus},         {"privateExponent", &key.privateExponent},
        {"prime1", &key.prime1},           {"prime2", &key.prime2},
        {"exponent1", &key.exponent1},     {"exponent2", &key.exponent2},
        {"coefficient", &key.coefficient}, {"modulus", &rsa->modulus},
    };
    for (const auto& [name, number] : numbers) {
        ASSERT_TRUE(printed.count(name)) << name;
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        ASSERT_EQ(number->get_value(bytes, length), 0) << name;
        // Whole byte strings are compared, not values, so the leading zero of a number with its
        // top bit set has to match as well.
        EXPECT_EQ(fixture::toHex(bytes, length), fixture::toHex(fixture::fromHex(printed.at(name)))) << name;
    }
    long e = 0;
    ASSERT_EQ(key.publicExponent.get_value(e), 0);
    // The exponent is printed in decimal behind its heading and so is missing from the map. The
    // space after the number keeps 65537 from matching a longer number that starts with the same
    // digits.
    EXPECT_NE(fixture::readText(fixture::path("x509/key.txt")).find("publicExponent: " + std::to_string(e) + " "),
              std::string::npos);
}

TEST(PKCSSpkac, ChallengeReadsBack)
{
    auto spkac = decodeWhole<TRVASNSignedPublicKeyAndChallenge>(load("spkac.der"), "spkac");
    ASSERT_NE(spkac, nullptr);
    buffer_t challenge;
    ASSERT_EQ(spkac->publicKeyAndChallenge.challenge.get_value_IA5(challenge), 0);
    auto expected = fixture::readKeyValues(fixture::path("x509/expected.txt"));
    // The string is built from data and length, so it does not rely on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(challenge.data), challenge.length),
              expected.find("spkac.challenge")->second);
    EXPECT_TRUE(spkac->signatureAlgorithm.algorithm.is_equal(TRVASNOID::VALUE_MD5WithRSASignature, 7));
    // The key inside the SPKAC is the one in pub-spki.der, so its encoding must equal that file.
    EXPECT_EQ(encode(spkac->publicKeyAndChallenge.spki), load("pub-spki.der"));
}

}  // namespace
