// The kit reads plain RSA and DSA key encodings itself and leaves every
// other form to libcrypto: whatever the bytes, the key it ends with (or its
// refusal) must be the one libcrypto's own readers give, and the private
// key it writes back libcrypto's encoding of it.
#include "derbuild.h"
#include "fixturefile.h"
#include "kitrunner.h"
#include "trvkryexception.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using trvtest::cat;
using trvtest::tlv;

// Builds a DER INTEGER from an unsigned big-endian magnitude. An empty magnitude stands for zero
// and becomes 02 01 00. A first byte with its top bit set gets a zero in front, because DER
// integers are signed: 80 becomes 02 02 00 80, while 7F stays 02 01 7F. Zeros already leading the
// magnitude are kept, so a caller must pass a minimal one to get minimal DER.
Bytes integer(const Bytes& magnitude)
{
    Bytes value = magnitude;
    if (value.empty() || (value[0] & 0x80) != 0)
        value.insert(value.begin(), 0);
    return tlv(0x02, value);
}

const Bytes RSA_OID = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const Bytes PSS_OID = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
const Bytes NULL_PARAMS = {0x05, 0x00};

// Raw magnitudes without sign bytes; each goes through integer() before it enters an encoding,
// except where a case wants a malformed number.
struct RSANumbers {
    Bytes n, e, d, p, q, dp, dq, qinv;
};

// Reads one number of a key by libcrypto's parameter name. Because bn starts as null, libcrypto
// allocates it and the caller has to free it. BN_bn2bin writes no leading zeros, so the result
// suits integer() directly; a number equal to zero would come back empty.
Bytes numberOf(EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    // Clears before freeing, since the same helper also reads private numbers.
    BN_clear_free(bn);
    return out;
}

// One RSA key is generated on first use and kept for the whole test program. Public and private
// forms built in different tests therefore belong to the same pair, and every call to forms()
// gives the same bytes.
const RSANumbers& numbers()
{
    static const RSANumbers n = [] {
        EVP_PKEY* key = EVP_RSA_gen(1024);
        RSANumbers r{numberOf(key, "n"),       numberOf(key, "e"),       numberOf(key, "d"),
                     numberOf(key, "rsa-factor1"), numberOf(key, "rsa-factor2"), numberOf(key, "rsa-exponent1"),
                     numberOf(key, "rsa-exponent2"), numberOf(key, "rsa-coefficient1")};
        EVP_PKEY_free(key);
        return r;
    }();
    return n;
}

// Wraps a key as X.509 public key information: the algorithm sequence, then a bit string whose
// first content byte counts the unused bits. The algorithm argument is the sequence's content,
// identifier and parameters, without its own header. A nonzero unusedBits changes only that count;
// the key bytes stay as given.
Bytes publicKey(const Bytes& algorithm, const Bytes& key, unsigned char unusedBits = 0)
{
    return tlv(0x30, cat({tlv(0x30, algorithm), tlv(0x03, cat({{unusedBits}, key}))}));
}

// Takes n and e as finished INTEGER encodings rather than magnitudes, so a case can hand in a
// padded or negative one.
Bytes rsaKey(const Bytes& n, const Bytes& e)
{
    return tlv(0x30, cat({n, e}));
}

// Builds a PKCS #8 private key around the shared RSA numbers. Both versions are finished INTEGER
// encodings: the first belongs to the wrapper, the second to the RSA key inside the octet string.
// The trailer lands after the octet string but inside the outer sequence, which is where
// attributes belong.
Bytes privateKey(const Bytes& outerVersion, const Bytes& keyVersion, const Bytes& trailer = {})
{
    const RSANumbers& r = numbers();
    const Bytes key = tlv(0x30, cat({keyVersion, integer(r.n), integer(r.e), integer(r.d), integer(r.p),
                                     integer(r.q), integer(r.dp), integer(r.dq), integer(r.qinv)}));
    return tlv(0x30, cat({outerVersion, tlv(0x30, cat({RSA_OID, NULL_PARAMS})), tlv(0x04, key), trailer}));
}

// What the kit ends with, as libcrypto's canonical encoding; "refused" when
// it declines the bytes.
std::string ours(kit::KI type, const Bytes& der)
{
    try {
        const BSAFEUtility::Key key = kitrunner::encodedKey(type, der);
        const void* info = nullptr;
        BSAFEUtility::getKeyInfo(&info, key.obj(), type);
        const auto* item = static_cast<const kit::Item*>(info);
        // Copies the bytes out while key is still alive, so the result doesn't depend on how long
        // the kit's item lasts.
        return std::string(reinterpret_cast<const char*>(item->data), item->len);
    } catch (const TRVKRYException&) {
        return "refused";
    }
}

// libcrypto's readers alone, with the kit's own acceptance rule: the whole
// input read and a key of the type's algorithm.
std::string reference(kit::KI type, const Bytes& der)
{
    const bool isPublic = type == kit::KI::RSAPublicBER || type == kit::KI::DSAPublicBER;
    // Any type other than the two RSA ones is taken as DSA, so callers must keep to the four types
    // named in these tests.
    const char* algorithm = type == kit::KI::RSAPublicBER || type == kit::KI::PKCS_RSAPrivateBER ? "RSA" : "DSA";
    // The d2i readers move p past what they consumed. Comparing it with the end of the input
    // afterwards is what exposes bytes left over after a complete key.
    const unsigned char* p = der.data();
    EVP_PKEY* key = nullptr;
    if (isPublic) {
        key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    } else {
        PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
        if (info != nullptr)
            key = EVP_PKCS82PKEY(info);
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    // Owns the key from here on, so the refusal below frees it as well.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> held(key, EVP_PKEY_free);
    // The null test comes first so that a failed read never reaches the algorithm check. That
    // check is what turns away an RSA-PSS key, which libcrypto can read but doesn't count as
    // "RSA".
    if (key == nullptr || p != der.data() + der.size() || !EVP_PKEY_is_a(key, algorithm))
        return "refused";
    // Starting from null makes the i2d call allocate the buffer, which is cleared and freed once
    // text holds a copy.
    unsigned char* out = nullptr;
    int length = 0;
    if (isPublic) {
        length = i2d_PUBKEY(key, &out);
    } else {
        PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
        length = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
    OPENSSL_clear_free(out, static_cast<size_t>(length));
    return text;
}

// The accepted field is the expected verdict of reference(), stated separately so that a change in
// libcrypto's own behaviour shows up apart from a disagreement with the kit.
struct Form {
    const char* name;
    kit::KI type;
    Bytes der;
    bool accepted;
};

std::vector<Form> forms()
{
    const RSANumbers& r = numbers();
    const Bytes plainKey = rsaKey(integer(r.n), integer(r.e));
    const Bytes algorithm = cat({RSA_OID, NULL_PARAMS});
    const Bytes zero = integer({});
    const Bytes one = integer({1});
    Bytes paddedE = r.e;
    paddedE.insert(paddedE.begin(), 0);
    Bytes longLength = publicKey(algorithm, plainKey);
    longLength.erase(longLength.begin() + 1, longLength.begin() + 4);
    const size_t body = longLength.size() - 1;
    longLength.insert(longLength.begin() + 1, {0x83, 0x00, static_cast<unsigned char>(body >> 8),
                                               static_cast<unsigned char>(body)});
    const auto pub = kit::KI::RSAPublicBER;
    const auto priv = kit::KI::PKCS_RSAPrivateBER;
    // Order and names both matter. PlainKeysSignAndVerifyAgainstEachOther takes entries 0 and 8 as
    // the plain public and private keys, and CutPlainFormsAreRefused picks the entries whose name
    // starts with "plain". The negative modulus is n without its sign byte: a 1024-bit modulus has
    // its top bit set, so it reads as negative.
    return {
        {"plain public", pub, publicKey(algorithm, plainKey), true},
        {"parameters absent", pub, publicKey(RSA_OID, plainKey), true},
        {"non-minimal exponent", pub, publicKey(algorithm, rsaKey(integer(r.n), tlv(0x02, cat({{0}, paddedE})))),
         true},
        {"negative modulus", pub, publicKey(algorithm, rsaKey(tlv(0x02, r.n), integer(r.e))), true},
        {"non-minimal outer length", pub, longLength, false},
        {"byte after the numbers", pub, publicKey(algorithm, tlv(0x30, cat({integer(r.n), integer(r.e), {0}}))),
         false},
        {"unused bits", pub, publicKey(algorithm, plainKey, 1), true},
        {"RSA-PSS", pub, publicKey(PSS_OID, plainKey), false},
        {"plain private", priv, privateKey(zero, zero), true},
        {"private with attributes", priv, privateKey(zero, zero, {0xA0, 0x00}), true},
        {"private, outer version 1", priv, privateKey(one, zero), true},
        {"private, multi-prime version", priv, privateKey(zero, one), false},
    };
}

TEST(KitKeyImport, EveryFormEndsAsLibcryptosReaderEnds)
{
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        const std::string expected = reference(form.type, form.der);
        // Checks libcrypto against the table first. Without this, both sides refusing a form that
        // should be read would pass unnoticed.
        EXPECT_EQ(expected != "refused", form.accepted);
        EXPECT_EQ(ours(form.type, form.der), expected);
    }
}

TEST(KitKeyImport, CutPlainFormsAreRefused)
{
    for (const Form& form : forms()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Only plain forms are cut.
        if (std::string(form.name).rfind("plain", 0) != 0)
            continue;
        // Runs from empty input up to one byte short of the whole; the complete form is covered by
        // the test above.
        for (size_t length = 0; length < form.der.size(); ++length) {
            const Bytes cut(form.der.begin(), form.der.begin() + static_cast<long>(length));
            ASSERT_EQ(ours(form.type, cut), "refused") << form.name << " cut to " << length;
        }
    }
}

// openssl's DSA key, and the same numbers under the OIW identifier: the
// kit ends with the key libcrypto reads from the X9.57 form, and writes it
// back as libcrypto does.
TEST(KitKeyImport, DSAKeysUnderEitherIdentifierEndAsLibcryptoReadsTheX957Form)
{
    const Bytes p8 = fixture::readBytes(fixture::path("kryutility/dsa-1024.p8"));
    const unsigned char* at = p8.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &at, static_cast<long>(p8.size()));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKCS82PKEY(info), EVP_PKEY_free);
    PKCS8_PRIV_KEY_INFO_free(info);
    ASSERT_TRUE(key);
    // The sequence of p, q and g takes the parameters' place beside the identifier, in both the
    // public and the private form.
    const Bytes pqg = tlv(0x30, cat({integer(numberOf(key.get(), "p")), integer(numberOf(key.get(), "q")),
                                     integer(numberOf(key.get(), "g"))}));
    const Bytes y = integer(numberOf(key.get(), "pub")), x = integer(numberOf(key.get(), "priv"));
    const Bytes x957 = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};
    const Bytes oiw = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x0C};
    // Only the identifier varies between the two forms, so a difference in the outcome can come
    // from nothing else.
    auto publicForm = [&](const Bytes& oid) { return publicKey(cat({oid, pqg}), y); };
    auto privateForm = [&](const Bytes& oid) {
        return tlv(0x30, cat({integer({}), tlv(0x30, cat({oid, pqg})), tlv(0x04, x)}));
    };
    // Rebuilding the file byte for byte shows that the builders encode as openssl does, before the
    // same builders are used for the OIW variant.
    EXPECT_EQ(privateForm(x957), p8) << "the numbers make openssl's own bytes";
    const struct {
        kit::KI type;
        Bytes x957, oiw;
    } kinds[] = {{kit::KI::DSAPublicBER, publicForm(x957), publicForm(oiw)},
                 {kit::KI::DSAPrivateBER, privateForm(x957), privateForm(oiw)}};
    for (const auto& kind : kinds) {
        // Both identifiers are held to this one result, read from the X9.57 bytes.
        const std::string expected = reference(kind.type, kind.x957);
        ASSERT_NE(expected, "refused");
        EXPECT_EQ(ours(kind.type, kind.x957), expected);
        EXPECT_EQ(ours(kind.type, kind.oiw), expected);
        for (size_t length = 0; length < kind.oiw.size(); ++length)
            ASSERT_EQ(ours(kind.type, Bytes(kind.oiw.begin(), kind.oiw.begin() + static_cast<long>(length))), "refused")
                << "cut to " << length;
    }
}

// Both keys come from the same numbers(), so the signature verifies only if the two imports kept
// matching values.
TEST(KitKeyImport, PlainKeysSignAndVerifyAgainstEachOther)
{
    const std::vector<Form> all = forms();
    const BSAFEUtility::Key pub = kitrunner::encodedKey(kit::KI::RSAPublicBER, all[0].der);
    const BSAFEUtility::Key priv = kitrunner::encodedKey(kit::KI::PKCS_RSAPrivateBER, all[8].der);
    const Bytes data = {'s', 'i', 'g', 'n', 'e', 'd'};
    const Bytes signature = kitrunner::sign(kit::AI::SHA1WithRSAEncryption, priv, data);
    EXPECT_TRUE(kitrunner::verify(kit::AI::SHA1WithRSAEncryption, pub, data, signature));
}

} // namespace
