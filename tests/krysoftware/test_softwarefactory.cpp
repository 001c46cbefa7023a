// The software factory's makers: what they decline (and the reason on the
// trace), and what their products compute.
#include "childprocess.h"
#include "commandrunner.h"
#include "deskey.h"
#include "exceptioncode.h"
#include "factoryfixture.h"
#include "fixturefile.h"
#include "scratchdir.h"
#include "trvkryexception.h"
#include "trvtrace.h"

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>

#include <fstream>
#include <atomic>
#include <functional>
#include <thread>
#include <memory>
#include <utility>

namespace {

using Key = TRVKRYKey;
using Made = std::function<TRVKRYAlgorithm*(const SoftwareKRYAlgorithmFactory&)>;

// One DES block, the IV length that the CBC makers accept.
const Bytes IV8(8, 0x11);
// Twice the DES block, used to have a maker decline the IV.
const Bytes IV16(16, 0x11);
// PBE and PFX makers decline salts of 7 and 9 bytes, so tests that need a product use this one of
// 8.
const Bytes SALT8 = fromHex("0102030405060708");
// Each byte already has odd parity, and the key is not a weak one.
const Bytes DES_KEY = fromHex("0123456789abcdef");

struct DeclineCase {
    const char* what;
    // The request is kept as a function so that it runs only after trace recording has begun for
    // its case.
    Made make;
    const char* reason;  // the one trace record the case leaves
};

// An argument that a maker can judge without any cryptography gives a null product and a trace
// record, not an exception. Exceptions are for failures further in, such as key bytes that can't
// be read.
TEST_F(FactoryTest, DeclinedRequestsGiveNullAndTraceTheReason)
{
    // Some rows are wrong in two ways to pin the order of the checks: an empty PBE password with a
    // 7-byte salt must be reported as the password.
    const Bytes empty, salt7(7, 1), salt9(9, 1), password = bytesOf("pw");
    const Key rsaPublic = rsaKeyPair().getPublicKey();
    const Key rsaPrivate = rsaKeyPair().getPrivateKey();
    const Key dsaPublic = dsaKeyPair().getPublicKey();
    const Key des7 = secretKey(Key::ALGORITHM_DES, Bytes(7, 1));
    // Type and format contradict each other here: a public key that claims the private key
    // encoding.
    Key publicAsPrivateInfo = rsaPublic;
    publicAsPrivateInfo.setFormat(Key::FORMAT_ASNPRIVATEKEYINFO_DER);
    // A private key whose format says PKCS #11, which the software makers don't take even though
    // its type and algorithm fit.
    Key token = rsaPrivate;
    token.setFormat(Key::FORMAT_PKCS11);
    const DeclineCase cases[] = {
        {"RSA of 0 bits", [](auto& f) { return f.make_RSA_PublicKeyGenAlgorithm(0); }, "modulusBits is invalid"},
        {"DSA of 0 bits", [](auto& f) { return f.make_DSA_PublicKeyGenAlgorithm(0); }, "primeBits is invalid"},
        {"RC2 of 0 bits", [](auto& f) { return f.make_RC2_SecretKeyGenAlgorithm(0); }, "keySizeInBits is invalid"},
        {"RC2 of 12 bits", [](auto& f) { return f.make_RC2_SecretKeyGenAlgorithm(12); }, "keySizeInBits is invalid"},
        {"RC4 of 9 bits", [](auto& f) { return f.make_RC4_SecretKeyGenAlgorithm(9); }, "keySizeInBits is invalid"},
        {"PBE salt of 7", [&](auto& f) { return f.make_PBEDESWithMD5_SecretKeyGenAlgorithm(rb(password), rb(salt7), 5); },
         "salt is invalid"},
        {"PBE salt of 9", [&](auto& f) { return f.make_PBEDESWithSHA1_SecretKeyGenAlgorithm(rb(password), rb(salt9), 5); },
         "salt is invalid"},
        {"PBE empty password", [&](auto& f) { return f.make_PBEDESWithMD2_SecretKeyGenAlgorithm(rb(empty), rb(salt7), 5); },
         "password is invalid"},
        {"PFX empty virtual password",
         [&](auto& f) { return f.make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(rb(empty), rb(SALT8), 1); },
         "virtualPassword is invalid"},
        {"PFX RC2 0 bits, empty virtual password",
         [&](auto& f) { return f.make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(0, rb(empty), rb(SALT8), 1); },
         "keySizeInBits is invalid"},
        {"PFX RC4 salt of 9",
         [&](auto& f) { return f.make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(40, rb(password), rb(salt9), 1); },
         "salt is invalid"},
        {"HMAC-MD5 empty key", [&](auto& f) { return f.make_MD5_KeyedDigestAlgorithm(rb(empty)); }, "keyBlob is invalid"},
        {"RSA signature, public key", [&](auto& f) { return f.make_MD5WithRSA_SignatureAlgorithm(rsaPublic); },
         "rsaPrivateKey is invalid"},
        {"DSA signature, public key", [&](auto& f) { return f.make_SHA1WithDSA_SignatureAlgorithm(dsaPublic); },
         "dsaPrivateKey is invalid"},
        {"RSA verification, private key", [&](auto& f) { return f.make_SHA1WithRSA_VerificationAlgorithm(rsaPrivate); },
         "rsaPublicKey is invalid"},
        {"DSA verification, private key",
         [&](auto& f) { return f.make_SHA1WithDSA_VerificationAlgorithm(dsaKeyPair().getPrivateKey()); },
         "dsaPublicKey is invalid"},
        {"DES 16-byte IV", [&](auto& f) { return f.make_DESCBCIV8_EncryptionAlgorithm(secretKey(Key::ALGORITHM_DES, DES_KEY), rb(IV16), 1); },
         "initVector is invalid"},
        {"DES 7-byte key", [&](auto& f) { return f.make_DESCBCIV8_EncryptionAlgorithm(des7, rb(IV8), 1); },
         "key is invalid"},
        {"3DES key to DES", [&](auto& f) { return f.make_DESCBCIV8_DecryptionAlgorithm(secretKey(Key::ALGORITHM_DES3KEY, Bytes(24, 3)), rb(IV8), 1, nullptr); },
         "keyAlgorithm is invalid"},
        {"public key in the private form", [&](auto& f) { return f.make_RSAPKCS_EncryptionAlgorithm(publicAsPrivateInfo); },
         "key is invalid"},
        {"DSA key to an RSA maker", [&](auto& f) { return f.make_MD5WithRSA_VerificationAlgorithm(dsaPublic); },
         "keyAlgorithm is invalid"},
        {"token key", [&](auto& f) { return f.make_SHA1WithRSA_SignatureAlgorithm(token); }, "key is invalid"},
        {"empty RC4 key", [&](auto& f) { return f.make_RC4_EncryptionAlgorithm(Key(Key::TYPE_SECRET, Key::ALGORITHM_RC4, Key::FORMAT_CLEAR_BUFFER, r_buffer_t())); },
         "keyBlob is invalid"},
    };
    for (const DeclineCase& c : cases) {
        // Recording begins again for each case, so that a reason left by an earlier row can't
        // satisfy a later one.
        recordTrace();
        // The pointer takes ownership, so a product that should have been declined is still freed.
        std::unique_ptr<TRVKRYAlgorithm> product(c.make(factory_));
        EXPECT_EQ(product, nullptr) << c.what;
        const std::string text = recorded();
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
    }
    // Only the first failing check is reported.
    recordTrace();
    // Both the key size and the virtual password are wrong. The size is checked first, so the
    // password must not be mentioned.
    std::unique_ptr<TRVKRYAlgorithm> none(factory_.make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(0, rb(empty), rb(SALT8), 1));
    EXPECT_EQ(recorded().find("virtualPassword is invalid"), std::string::npos);
}

TEST_F(FactoryTest, AcceptedRequestsGiveObjectsOfTheRightClass)
{
    std::unique_ptr<TRVKRYAlgorithm> rc2(factory_.make_RC2_SecretKeyGenAlgorithm(40));
    ASSERT_TRUE(rc2);
    // isKindOf answers for the object's own class and for its bases, but not for a sibling class.
    EXPECT_TRUE(rc2->isKindOf("SoftwareKRYSecretKeyGenAlgorithm"));
    EXPECT_TRUE(rc2->isKindOf("TRVKRYSecretKeyGenAlgorithm"));
    EXPECT_TRUE(rc2->isKindOf("TRVKRYAlgorithm"));
    EXPECT_FALSE(rc2->isKindOf("SoftwareKRYDigestAlgorithm"));
    std::unique_ptr<TRVKRYAlgorithm> keyed(factory_.make_SHA1_KeyedDigestAlgorithm(rb(Bytes(3, 1))));
    EXPECT_EQ(std::string(keyed->getInstanceName().c_str()), "SoftwareKRYKeyedDigestAlgorithm");
    // duplicate hands its caller a new factory to own, and the copy keeps the concrete class.
    std::unique_ptr<TRVKRYAlgorithmFactory> copy(factory_.duplicate());
    EXPECT_TRUE(copy->isKindOf("SoftwareKRYAlgorithmFactory"));
}

TEST_F(FactoryTest, TwoKeyTripleDESIsThreeKeyWithK1Again)
{
    const Bytes k1k2 = fromHex("0123456789abcdeffedcba9876543210");
    Bytes k1k2k1 = k1k2;
    // Appends the first 8 bytes again, which makes K1 K2 K1 of 24 bytes. The range comes from k1k2
    // and not from the vector that grows, since growing may invalidate iterators into it.
    k1k2k1.insert(k1k2k1.end(), k1k2.begin(), k1k2.begin() + 8);
    const Bytes plain = bytesOf("two keys or three, the same bytes");
    std::unique_ptr<TRVKRYEncryptionAlgorithm> two(
        factory_.make_DES2KEYEDECBCIV8_EncryptionAlgorithm(secretKey(Key::ALGORITHM_DES2KEY, k1k2), rb(IV8), 1));
    std::unique_ptr<TRVKRYEncryptionAlgorithm> three(
        factory_.make_DES3KEYEDECBCIV8_EncryptionAlgorithm(secretKey(Key::ALGORITHM_DES3KEY, k1k2k1), rb(IV8), 1));
    // Equal output shows that the two-key cipher uses K1 for its third step. The 33 bytes of text
    // also exercise padding, to 40 bytes.
    EXPECT_EQ(bytesOf(two->encryptData(rb(plain))), bytesOf(three->encryptData(rb(plain))));
    EXPECT_EQ(two->getKeyRecoveryBlock(), nullptr);
}

TEST_F(FactoryTest, CipherObjectsHoldBackAndPad)
{
    const Key key = secretKey(Key::ALGORITHM_DES, DES_KEY);
    // The last argument switches padding: 1 adds it, and 0 leaves the data as given.
    std::unique_ptr<TRVKRYEncryptionAlgorithm> padded(factory_.make_DESCBCIV8_EncryptionAlgorithm(key, rb(IV8), 1));
    std::unique_ptr<TRVKRYEncryptionAlgorithm> plain(factory_.make_DESCBCIV8_EncryptionAlgorithm(key, rb(IV8), 0));
    // Padding always adds at least one byte, so empty input becomes a full block of 8. Without
    // padding, empty input stays empty.
    EXPECT_EQ(padded->encryptData(r_buffer_t()).getLength(), 8u);
    EXPECT_EQ(plain->encryptData(r_buffer_t()).getLength(), 0u);

    const Bytes data = bytesOf("abcdefgh");
    padded->encryptDataInit();
    // Three bytes don't fill a block, so nothing comes out yet and the cipher holds them.
    EXPECT_EQ(padded->encryptDataUpdate(r_buffer_t(data.data(), 3)).getLength(), 0u);
    // The five bytes complete the block of 8. As the data then ends on a block boundary, the final
    // step adds a whole block of padding, 16 bytes in all.
    TRVBuffer sealed = padded->encryptDataUpdate(r_buffer_t(data.data() + 3, 5));
    sealed += padded->encryptDataFinal();
    EXPECT_EQ(sealed.getLength(), 16u);
    std::unique_ptr<TRVKRYDecryptionAlgorithm> opener(factory_.make_DESCBCIV8_DecryptionAlgorithm(key, rb(IV8), 1, nullptr));
    EXPECT_EQ(bytesOf(opener->decryptData(r_buffer_t(sealed.getValue(), sealed.getLength()))), data);
    // An update after the final step fails in the kit.
    EXPECT_THROW(padded->encryptDataUpdate(rb(data)), TRVKRYException);
    // Without padding the total must be whole blocks.
    EXPECT_THROW(plain->encryptData(r_buffer_t(data.data(), 3)), TRVKRYException);

    // A failed operation leaves nothing behind for the next one.
    std::unique_ptr<TRVKRYEncryptionAlgorithm> fresh(factory_.make_DESCBCIV8_EncryptionAlgorithm(key, rb(IV8), 0));
    // The failed call above left three bytes unfinished. If they stayed in the object, this result
    // would differ from that of a cipher that has never been used.
    EXPECT_EQ(bytesOf(plain->encryptData(rb(data))), bytesOf(fresh->encryptData(rb(data))));
    // Encrypted without padding, the block ends in the letter h, 0x68 or 104. As a padding length
    // that is beyond the block size of 8, so the padded decryption must refuse it.
    const Bytes badPadding = bytesOf(fresh->encryptData(rb(data)));
    EXPECT_THROW(opener->decryptData(rb(badPadding)), TRVKRYException);
    // After the refusal the same object must still decrypt good data.
    EXPECT_EQ(bytesOf(opener->decryptData(r_buffer_t(sealed.getValue(), sealed.getLength()))), data);
}

TEST_F(FactoryTest, RSASignaturesAndEncryption)
{
    const TRVKRYKeyPair& pair = rsaKeyPair();
    const Bytes data = bytesOf("to be signed");
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory_.make_SHA1WithRSA_SignatureAlgorithm(pair.getPrivateKey()));
    std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(
        factory_.make_SHA1WithRSA_VerificationAlgorithm(pair.getPublicKey()));
    const TRVBuffer signature = signer->signData(rb(data));
    // An RSA signature is as long as the modulus: 1024 bits are 128 bytes.
    EXPECT_EQ(signature.getLength(), 128u);
    EXPECT_TRUE(verifier->verifyData(rb(data), r_buffer_t(signature.getValue(), signature.getLength())));
    // A signature one byte short gives false, not an exception. Callers see the same answer as for
    // a signature that doesn't match.
    EXPECT_FALSE(verifier->verifyData(rb(data), r_buffer_t(signature.getValue(), 127)));
    EXPECT_FALSE(verifier->verifyData(rb(bytesOf("other")), r_buffer_t(signature.getValue(), 128)));

    std::unique_ptr<TRVKRYEncryptionAlgorithm> seal(factory_.make_RSAPKCS_EncryptionAlgorithm(pair.getPublicKey()));
    std::unique_ptr<TRVKRYDecryptionAlgorithm> open(factory_.make_RSAPKCS_DecryptionAlgorithm(pair.getPrivateKey(), nullptr));
    const TRVBuffer sealed = seal->encryptData(rb(data));
    // PKCS #1 encryption padding is random, so the ciphertext can't be compared with a fixed
    // value. Only the round trip is checked.
    EXPECT_EQ(bytesOf(open->decryptData(r_buffer_t(sealed.getValue(), sealed.getLength()))), data);
}

// Requests made of the process-wide generator so far, as (reseeds, log entries).
TEST_F(FactoryTest, DSAKeysHaveTheirOwnParametersAndShortSignatures)
{
    std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory_.make_DSA_PublicKeyGenAlgorithm(1024));
    const TRVKRYKeyPair other = generator->generateKeyPair();
    EXPECT_NE(bytesOf(other.getPublicKey().getKeyBlob()), bytesOf(dsaKeyPair().getPublicKey().getKeyBlob()));
    const Bytes data = bytesOf("dsa");
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory_.make_SHA1WithDSA_SignatureAlgorithm(dsaKeyPair().getPrivateKey()));
    std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(
        factory_.make_SHA1WithDSA_VerificationAlgorithm(dsaKeyPair().getPublicKey()));
    // DSA draws a fresh random value for each signature, and its DER length varies with the
    // numbers that result, so one signature would prove little.
    for (int i = 0; i < 20; ++i) {
        const TRVBuffer signature = signer->signData(rb(data));
        // With a 160-bit q, r and s take at most 21 bytes each, counting a leading zero. With two
        // header bytes each and two for the sequence, that is 2 + 2 * 23 = 48.
        EXPECT_LE(signature.getLength(), 48u);
        EXPECT_TRUE(verifier->verifyData(rb(data), r_buffer_t(signature.getValue(), signature.getLength())));
    }
}

// A DSA key with a 224-bit q could sign past the 48 bytes the provider
// allows for: its makers decline it.
// DSA keys have a p of 512 to 1024 bits in steps of 64 and a 160-bit q
// (FIPS 186-2); openssl reads them so and verifies their signatures.  Other
// sizes are refused by the generator.
TEST_F(FactoryTest, DSAPrimeSizesAreThoseOfFIPS186_2)
{
    trvtest::ScratchDir scratch;
    const Bytes data = bytesOf("signed with a small DSA key");
    // The refused sizes each break one rule: 448 is below 512, 520 is not a multiple of 64, and
    // 1088 is above 1024.
    const struct {
        unsigned bits;
        bool generates;
    } rows[] = {{512, true}, {576, true}, {768, true}, {448, false}, {520, false}, {1088, false}};
    for (const auto& row : rows) {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory_.make_DSA_PublicKeyGenAlgorithm(row.bits));
        // The maker gives an object even for sizes that can't be generated. The refusal comes only
        // from generateKeyPair, as an exception.
        ASSERT_TRUE(generator);
        if (!row.generates) {
            try {
                generator->generateKeyPair();
                ADD_FAILURE() << row.bits << " bits generated";
            } catch (const TRVKRYException& e) {
                EXPECT_EQ(e.getError(), 572010) << row.bits;
            }
            continue;
        }
        const TRVKRYKeyPair pair = generator->generateKeyPair();
        std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory_.make_SHA1WithDSA_SignatureAlgorithm(pair.getPrivateKey()));
        ASSERT_TRUE(signer);
        const std::string pub = scratch.file("dsa.der"), sig = scratch.file("dsa.sig");
        const Bytes publicDER = bytesOf(pair.getPublicKey().getKeyBlob());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before openssl opens it. Binary mode keeps the DER bytes unchanged.
        std::ofstream(pub, std::ios::binary) << std::string(publicDER.begin(), publicDER.end());
        const Bytes signature = bytesOf(signer->signData(rb(data)));
        std::ofstream(sig, std::ios::binary) << std::string(signature.begin(), signature.end());
        const CommandResult text = runCommand(openssl({"pkey", "-pubin", "-inform", "DER", "-in", pub, "-text", "-noout"}));
        ASSERT_EQ(text.status, 0) << row.bits;
        const std::string printed(text.out.begin(), text.out.end());
        // openssl prints the size of p in its key header, for example (576 bit), which confirms
        // that the size asked for was generated.
        EXPECT_NE(printed.find("(" + std::to_string(row.bits) + " bit)"), std::string::npos) << printed;
        // The signed data goes in on standard input, while key and signature come from files.
        // openssl exits with 0 only when the signature verifies.
        const CommandResult check =
            runCommand(openssl({"dgst", "-sha1", "-keyform", "DER", "-verify", pub, "-signature", sig}), data);
        EXPECT_EQ(check.status, 0) << row.bits << ": " << std::string(check.out.begin(), check.out.end());
    }
}

// FIPS 186-2 keys only: a q of 224 bits (openssl's FIPS 186-3 key of the
// toolbox fixtures) is declined for signing and verifying alike.
TEST_F(FactoryTest, DSAKeysWithAnotherSubprimeAreDeclined)
{
    const Bytes p8 = fixture::readBytes(fixture::path("kryutility/dsa-2048-224.p8"));
    // The fixture holds only the private key, so openssl derives the public half from it. Both
    // makers then see the same parameters.
    const CommandResult pub = runCommand(openssl({"pkey", "-inform", "DER", "-pubout", "-outform", "DER"}), p8);
    ASSERT_EQ(pub.status, 0);
    const Key privateKey(Key::TYPE_PRIVATE, Key::ALGORITHM_DSA, Key::FORMAT_ASNPRIVATEKEYINFO_DER, rb(p8));
    const Key publicKey(Key::TYPE_PUBLIC, Key::ALGORITHM_DSA, Key::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, rb(pub.out));
    // One recording spans both makers, so that their reasons can be counted together.
    recordTrace();
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory_.make_SHA1WithDSA_SignatureAlgorithm(privateKey));
    std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(factory_.make_SHA1WithDSA_VerificationAlgorithm(publicKey));
    EXPECT_EQ(signer, nullptr);
    EXPECT_EQ(verifier, nullptr);
    const std::string trace = recorded();
    size_t declines = 0;
    // Each search starts one past the previous match. One record is expected from the signer and
    // one from the verifier, two in all.
    for (size_t at = trace.find("dsaKey subprime is not of 160 bits"); at != std::string::npos;
         at = trace.find("dsaKey subprime is not of 160 bits", at + 1))
        ++declines;
    EXPECT_EQ(declines, 2u) << trace;
}

TEST_F(FactoryTest, KeyedDigestIsHMACOverTheFactorysDigest)
{
    // One byte longer than MD5's 64-byte block, the shortest key that HMAC has to replace by its
    // digest.
    const Bytes key(65, 0xaa), data = bytesOf("message");
    std::unique_ptr<TRVKRYDigestAlgorithm> hmac(factory_.make_MD5_KeyedDigestAlgorithm(rb(key)));
    hmac->digestDataInit();
    // The message arrives as 3 and 4 bytes, and must give the MAC of the whole.
    hmac->digestDataUpdate(r_buffer_t(data.data(), 3));
    hmac->digestDataUpdate(r_buffer_t(data.data() + 3, data.size() - 3));
    const Bytes once = bytesOf(hmac->digestDataFinal());
    EXPECT_EQ(bytesOf(hmac->digestDataFinal()), once);  // the message stays
    // A key longer than 64 bytes is replaced by its digest.
    std::unique_ptr<TRVKRYDigestAlgorithm> md5(factory_.make_MD5_DigestAlgorithm());
    const Bytes hashedKey = bytesOf(md5->digestData(rb(key)));
    // Built from the 16-byte digest of the key, this object must give the same MAC as the one
    // built from the 65 bytes.
    std::unique_ptr<TRVKRYDigestAlgorithm> same(factory_.make_MD5_KeyedDigestAlgorithm(rb(hashedKey)));
    EXPECT_EQ(bytesOf(same->digestData(rb(data))), once);
    unsigned char expected[16];
    unsigned int length = 0;
    // libcrypto computes the MAC from the original key, as a reference outside the factory.
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), expected, &length);
    EXPECT_EQ(toHex(once), toHex(expected, length));
}

// A line "name: <n> kB" of /proc/self/status, in KiB; -1 when absent.
long statusKiB(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    // The colon is part of the match, so a field whose name merely begins with this one isn't
    // taken. stol skips the blanks before the number and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

// 256 MiB in 1 KiB pieces: the peak memory of the process grows by no more
// than a few MiB (keeping the message took 521 MiB), the MAC is
// libcrypto's, and a final between pieces leaves the message going on.
TEST_F(FactoryTest, KeyedDigestStreamsWithoutKeepingTheMessage)
{
    const Bytes key(20, 0x0b);
    Bytes piece(1024);
    // The cast keeps the low eight bits, so the bytes vary: i = 37 gives 259, stored as 3.
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<unsigned char>(i * 7);
    const unsigned pieces = 256 * 1024;
    // A child process has its own memory counters, so the peaks of other tests don't count. The
    // result has to fit an exit status, 0 to 255.
    const int grownMiB = trvtest::runInChild([&] {
        std::unique_ptr<TRVKRYDigestAlgorithm> hmac(factory_.make_SHA1_KeyedDigestAlgorithm(rb(key)));
        // A peak counted from here.
        std::ofstream("/proc/self/clear_refs") << "5";
        // On Linux, writing 5 to clear_refs sets the peak, VmHWM, back to the current resident
        // size. The two figures therefore start level.
        const long before = statusKiB("VmRSS");
        hmac->digestDataInit();
        Bytes between;
        for (unsigned i = 0; i < pieces; ++i) {
            hmac->digestDataUpdate(rb(piece));
            // This takes a MAC after the first piece only. The later updates must continue the
            // same message as if it had not been taken.
            if (i == 0)
                between = bytesOf(hmac->digestDataFinal());
        }
        const Bytes ours = bytesOf(hmac->digestDataFinal());
        // Measured before libcrypto's run below, so that its memory isn't charged to the factory's
        // object. The figures are in KiB, so a growth of 3000 gives 2 MiB.
        const long grown = (statusKiB("VmHWM") - before) / 1024;

        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        // An array and not a literal, because the parameter constructor takes a non-const pointer.
        // Its length argument of 0 means that the string ends at its null.
        char sha1[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", sha1, 0), OSSL_PARAM_construct_end()};
        unsigned char theirs[20], first[20];
        size_t length = 0;
        EVP_MAC_init(ctx, key.data(), key.size(), params);
        EVP_MAC_update(ctx, piece.data(), piece.size());
        // Copies the state after one piece: the copy is finished as the reference for the early
        // MAC, and the original goes on.
        EVP_MAC_CTX* one = EVP_MAC_CTX_dup(ctx);
        EVP_MAC_final(one, first, &length, sizeof first);
        // Starts at 1 because the first piece went in before the copy was made.
        for (unsigned i = 1; i < pieces; ++i)
            EVP_MAC_update(ctx, piece.data(), piece.size());
        EVP_MAC_final(ctx, theirs, &length, sizeof theirs);
        EVP_MAC_CTX_free(one);
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
        if (ours != Bytes(theirs, theirs + 20) || between != Bytes(first, first + 20))
            return 255;
        // Growth is capped at 254 and a negative value is reported as 254, which keeps 255 for a
        // wrong MAC alone. Both values fail the limit of 4 below.
        return int(grown < 0 ? 254 : grown < 254 ? grown : 254);
    });
    EXPECT_LE(grownMiB, 4) << "255: not libcrypto's MAC";
}

// A factory that offers no MD5: what is built on MD5 falls with it.
class NoMD5Factory : public SoftwareKRYAlgorithmFactory {
public:
    NoMD5Factory() : SoftwareKRYAlgorithmFactory(TRVKRYAttachInfo::SOFTWARE()) {}
    TRVKRYDigestAlgorithm* make_MD5_DigestAlgorithm() const override { return nullptr; }
    // Withheld as well, because the PFX derivation asks the factory for it when one SHA-1 block
    // isn't enough.
    TRVKRYDigestAlgorithm* make_SHA1_KeyedDigestAlgorithm(const r_buffer_t&) const override { return nullptr; }
};

// Each step out of its order fails as the kit's call does, and the digest
// starts again cleanly after.
TEST_F(FactoryTest, DigestStepsOutOfOrderRaiseDigestFailed)
{
    using trvtest::errorOf;
    const Bytes abc = bytesOf("abc");
    std::unique_ptr<TRVKRYDigestAlgorithm> sha1(factory_.make_SHA1_DigestAlgorithm());
    // No operation has been started yet, so both the update and the final step must fail.
    EXPECT_EQ(errorOf([&] { sha1->digestDataUpdate(rb(abc)); }), TRVKRY_ERR_DIGEST_FAILED);
    EXPECT_EQ(errorOf([&] { sha1->digestDataFinal(); }), TRVKRY_ERR_DIGEST_FAILED);
    const Bytes once = bytesOf(sha1->digestData(rb(abc)));
    // The one-shot call has ended its own operation, so there is nothing left to finish. A new
    // init is needed first.
    EXPECT_EQ(errorOf([&] { sha1->digestDataFinal(); }), TRVKRY_ERR_DIGEST_FAILED);
    sha1->digestDataInit();
    sha1->digestDataUpdate(rb(abc));
    EXPECT_EQ(bytesOf(sha1->digestDataFinal()), once);
    // The published SHA-1 value of abc, so the runs are right and not merely equal to each other.
    EXPECT_EQ(once, fromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST_F(FactoryTest, DerivedFactoriesDigestsAreTheOnesUsed)
{
    const NoMD5Factory derived;
    // This maker isn't overridden. It asks the virtual MD5 maker for its digest, gets null and
    // passes that on as null.
    EXPECT_EQ(derived.make_MD5_KeyedDigestAlgorithm(rb(Bytes(4, 1))), nullptr);
    const Bytes password = bytesOf("pw");
    try {
        // The PBE maker, by contrast, throws when it gets no digest. The delete only matters if a
        // product is returned after all.
        delete derived.make_PBEDESWithMD5_SecretKeyGenAlgorithm(rb(password), rb(SALT8), 5);
        ADD_FAILURE() << "no exception";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
        EXPECT_EQ(std::string(e.getMessage().c_str()), "Failed to create digest algorithm");
    }
    // PFX needs the keyed digest only beyond one 20-byte block.
    std::unique_ptr<TRVKRYSecretKeyGenAlgorithm> rc4(
        derived.make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(128, rb(password), rb(SALT8), 1));
    // 128 bits are 16 key bytes and RC4 has no IV, so one 20-byte SHA-1 block covers it and the
    // missing keyed digest is never asked for.
    EXPECT_TRUE(rc4);
    try {
        // The 24 key bytes alone exceed one block of 20, so the derivation needs the keyed digest
        // and fails inside the maker.
        delete derived.make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(rb(password), rb(SALT8), 1);
        ADD_FAILURE() << "no exception";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
        EXPECT_EQ(std::string(e.getMessage().c_str()), "Failed to keyed create digest algorithm");
    }
}

TEST_F(FactoryTest, Base64ObjectsCode)
{
    std::unique_ptr<TRVKRYEncodeAlgorithm> encoder(factory_.make_BASE64_EncodeAlgorithm());
    std::unique_ptr<TRVKRYDecodeAlgorithm> decoder(factory_.make_BASE64_DecodeAlgorithm());
    EXPECT_EQ(bytesOf(encoder->encodeData(rb(fromHex("616263")))), bytesOf("YWJj"));
    // A line break inside the text is skipped, and the four characters around it still decode to
    // three bytes.
    EXPECT_EQ(bytesOf(decoder->decodeData(rb(bytesOf("YW\nJj")))), fromHex("616263"));
    try {
        // An asterisk is outside the Base64 alphabet. It raises an error and isn't skipped like
        // the line break.
        decoder->decodeData(rb(bytesOf("YW*j")));
        ADD_FAILURE() << "decoded";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_DECODE_FAILED);
    }
}

TEST_F(FactoryTest, RandomObjects)
{
    const Bytes seed = bytesOf("seed");
    const r_buffer_t view = rb(seed);
    // The seed is passed by pointer because it is optional: the thread test below passes null.
    std::unique_ptr<TRVKRYRandomDataGenAlgorithm> random(factory_.make_Default_RandomDataGenAlgorithm(&view));
    // Asking for no bytes is allowed and gives an empty buffer.
    EXPECT_EQ(random->generateRandomData(0).getLength(), 0u);
    const TRVBuffer a = random->generateRandomData(32), b = random->generateRandomData(32);
    EXPECT_EQ(a.getLength(), 32u);
    EXPECT_NE(a.compare(b), 0);
}

TEST_F(FactoryTest, UnreadableKeyBytesRaiseTheKitsError)
{
    const Bytes garbage = fromHex("3003020100");
    // Type, algorithm and format agree, so the maker's first checks pass. Only reading the bytes
    // shows that they hold no key, which is why this throws instead of giving null.
    const TRVKRYKey key(TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER,
                        rb(garbage));
    try {
        delete factory_.make_MD5WithRSA_VerificationAlgorithm(key);
        ADD_FAILURE() << "no exception";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_KEY_INIT_FAILED);
        EXPECT_EQ(std::string(e.getMessage().c_str()).rfind("B_SetKeyInfo() returned error ", 0), 0u);
    }
}

// Products of one factory on many threads at once: they share holders and
// the process-wide generator and nothing else.
TEST_F(FactoryTest, ProductsRunOnManyThreadsAtOnce)
{
    const TRVKRYKey key = secretKey(TRVKRYKey::ALGORITHM_DES3KEY, fromHex("01553889c8106716b1eea188ef29b017c828772281070ad0"));
    const Bytes plain(100, 0x33);
    // The expected ciphertext is computed before any thread starts, and the threads only read it.
    std::unique_ptr<TRVKRYEncryptionAlgorithm> reference(
        factory_.make_DES3KEYEDECBCIV8_EncryptionAlgorithm(key, rb(IV8), 1));
    const Bytes expected = bytesOf(reference->encryptData(rb(plain)));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // The threads use these locals by reference, which holds because all of them are joined before
    // the test returns.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread has its own cipher, since a cipher object carries the state of its
            // running operation. The factory and the key are what they share.
            std::unique_ptr<TRVKRYEncryptionAlgorithm> cipher(
                factory_.make_DES3KEYEDECBCIV8_EncryptionAlgorithm(key, rb(IV8), 1));
            std::unique_ptr<TRVKRYRandomDataGenAlgorithm> random(factory_.make_Default_RandomDataGenAlgorithm(nullptr));
            for (int i = 0; i < 50; ++i) {
                // The threads only count differences, and the single check follows after the
                // joins.
                if (bytesOf(cipher->encryptData(rb(plain))) != expected)
                    ++mismatches;
                // The bytes aren't looked at. The call puts the process-wide generator under load
                // from all eight threads while the ciphers run.
                random->generateRandomData(16);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
