// The kit adapter: holder sharing, the failure table (code and message of
// each kit call), and the cipher and coding behaviour callers rely on.
#include "kitrunner.h"
#include "trvkryexception.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Exercises the BSAFEUtility wrapper directly and through the kitrunner helpers. A holder owns a
// share of a kit record, and its obj() handle is what the init, update and final calls work on, in
// that order. The tests count the shares, then run a table of misuse cases whose exceptions must
// carry the right code and text, and then check cipher and signature results. A bad signature is
// an ordinary false, not an exception. The last test looks at OpenSSL's default context after the
// kit has been used.
const Bytes IV(8, 0x42);
const Bytes DES_KEY = fromHex("0123456789abcdef");

TEST(BSAFEHolder, CopySharesAndOutlivesTheOriginal)
{
    // On the heap so that it can be destroyed while the copy is still in use.
    auto* first = new BSAFEUtility::Algorithm(kit::AI::MD5, nullptr);
    BSAFEUtility::Algorithm copy(*first);
    EXPECT_EQ(copy.obj(), first->obj());
    EXPECT_EQ(copy.useCount(), 2);
    delete first;
    EXPECT_EQ(copy.useCount(), 1);
    // Running a whole digest through the copy shows that the record and its MD5 setting survived
    // the deletion. The text expected below is the MD5 of "abc", 16 bytes long, so the 20-byte
    // buffer has room to spare.
    BSAFEUtility::digestInit(copy.obj(), nullptr, BSAFEUtility::DIGEST_CHOOSER);
    BSAFEUtility::digestUpdate(copy.obj(), reinterpret_cast<const unsigned char*>("abc"), 3);
    unsigned char out[20];
    unsigned length = 0;
    BSAFEUtility::digestFinal(copy.obj(), out, &length, sizeof out);
    EXPECT_EQ(toHex(out, length), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(BSAFEHolder, AssignmentMovesBetweenRecords)
{
    BSAFEUtility::Key a;
    BSAFEUtility::Key b;
    BSAFEUtility::Key& self = a;
    // Self-assignment must leave the count at 1. Dropping the old share before taking the new one
    // would destroy the record here, as this is its sole holder.
    a = self;
    EXPECT_EQ(a.useCount(), 1);
    // b gives up its own record and joins the one a holds, which brings that count to 2.
    b = a;
    EXPECT_EQ(a.obj(), b.obj());
    EXPECT_EQ(a.useCount(), 2);
    BSAFEUtility::Key c;
    // b leaves the shared record, so a falls back to 1, and joins c, which rises to 2.
    b = c;
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(c.useCount(), 2);
}

TEST(BSAFEHolder, FailedSettingReleasesTheRecord)
{
    // Weak key: the constructor throws and nothing leaks (checked by the
    // sanitizer build).
    const Bytes weak(8, 0x01);
    EXPECT_THROW(BSAFEUtility::Key(kit::KI::DES8Strong, weak.data()), TRVKRYException);
}

// One misuse of the kit and the exception it must raise. Different calls can share a code: 572012
// stands for both B_DigestInit and B_DigestUpdate, 572016 for both B_EncryptInit and
// B_EncryptFinal. The function name in the message tells them apart.
struct FailureCase {
    const char* what;
    std::function<void()> run;
    int code;
    const char* function;
    int status;
};

void expectFailure(const FailureCase& c)
{
    try {
        c.run();
        // This records a failure without throwing, so the remaining cases still run.
        ADD_FAILURE() << c.what << ": no exception";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), c.code) << c.what;
        // The whole text is compared, for example "B_DigestInit() returned error " followed by the
        // status number. Changing the wording in the adapter breaks all the cases.
        EXPECT_EQ(std::string(e.getMessage().c_str()),
                  std::string(c.function) + "() returned error " + std::to_string(c.status))
            << c.what;
    }
}

TEST(BSAFEFailures, EachKitCallRaisesItsCodeAndNamesItself)
{
    const Bytes weak = fromHex("fefefefefefefefe");
    const Bytes star = bytesOf("Zm9v*");
    const FailureCase cases[] = {
        {"weak strong DES key", [&] { BSAFEUtility::Key k(kit::KI::DES8Strong, weak.data()); },
         572008, "B_SetKeyInfo", kit::STATUS_WEAK_KEY},
        {"reading an empty key",
         [] {
             BSAFEUtility::Key k;
             const void* info;
             BSAFEUtility::getKeyInfo(&info, k.obj(), kit::KI::DES8);
         },
         572007, "B_GetKeyInfo", kit::STATUS_KEY_NOT_SET},
        {"setting an algorithm twice",
         [] {
             // The constructor has already set MD5, so a second setting is refused.
             BSAFEUtility::Algorithm a(kit::AI::MD5, nullptr);
             BSAFEUtility::setAlgorithmInfo(a.obj(), kit::AI::SHA1, nullptr);
         },
         572005, "B_SetAlgorithmInfo", kit::STATUS_ALGORITHM_ALREADY_SET},
        {"reading other algorithm information",
         [] {
             BSAFEUtility::Algorithm a(kit::AI::MD5, nullptr);
             const void* info;
             BSAFEUtility::getAlgorithmInfo(&info, a.obj(), kit::AI::SHA1);
         },
         572004, "B_GetAlgorithmInfo", kit::STATUS_WRONG_ALGORITHM_INFO},
        {"digest update before init",
         [] {
             BSAFEUtility::Algorithm a(kit::AI::MD5, nullptr);
             // The length is zero, yet the call must still fail: a missing init is an error even
             // when there is nothing to process.
             BSAFEUtility::digestUpdate(a.obj(), nullptr, 0);
         },
         572012, "B_DigestUpdate", kit::STATUS_NOT_INITIALIZED},
        {"unpadded DES over 3 bytes",
         [] { kitrunner::cipher(kitrunner::desCBC(IV, false), kitrunner::itemKey(DES_KEY), true, Bytes(3)); },
         572016, "B_EncryptFinal", kit::STATUS_INPUT_DATA},
        {"7-byte DES key",
         [] { kitrunner::cipher(kitrunner::desCBC(IV, true), kitrunner::itemKey(Bytes(7)), true, Bytes(3)); },
         572016, "B_EncryptInit", kit::STATUS_WRONG_KEY},
        {"bad padding",
         [] { kitrunner::cipher(kitrunner::desCBC(IV, true), kitrunner::itemKey(DES_KEY), false, Bytes(8)); },
         572017, "B_DecryptFinal", kit::STATUS_INPUT_DATA},
        {"Base64 with *", [&] { kitrunner::decodeBase64(star); }, 572019, "B_DecodeUpdate",
         kit::STATUS_INPUT_DATA},
        {"random update before init",
         [] {
             BSAFEUtility::Algorithm r(kit::AI::MD5Random, nullptr);
             BSAFEUtility::randomUpdate(r.obj(), nullptr, 0);
         },
         572009, "B_RandomUpdate", kit::STATUS_NOT_INITIALIZED},
        {"key pair without init",
         [] {
             // Default construction sets no algorithm, and generateInit was not called either. The
             // status expected is the one for a missing init.
             BSAFEUtility::Algorithm g;
             BSAFEUtility::Key pub, priv;
             BSAFEUtility::generateKeypair(g.obj(), pub.obj(), priv.obj(), kitrunner::random().obj());
         },
         572010, "B_GenerateKeypair", kit::STATUS_NOT_INITIALIZED},
        {"encoding before init",
         [] {
             BSAFEUtility::Algorithm a(kit::AI::RFC1113Recode, nullptr);
             unsigned n;
             BSAFEUtility::encodeFinal(a.obj(), nullptr, &n, 0);
         },
         572018, "B_EncodeFinal", kit::STATUS_NOT_INITIALIZED},
        {"verification with a secret key",
         [] {
             BSAFEUtility::Algorithm a(kit::AI::MD5WithRSAEncryption, nullptr);
             // The temporary key lives until the end of the full expression, so its handle is
             // valid throughout the call.
             BSAFEUtility::verifyInit(a.obj(), kitrunner::itemKey(DES_KEY).obj(),
                                      BSAFEUtility::VERIFICATION_CHOOSER);
         },
         572015, "B_VerifyInit", kit::STATUS_WRONG_KEY},
        {"digest outside the chooser",
         [] {
             BSAFEUtility::Algorithm a(kit::AI::MD5, nullptr);
             // The chooser lists the methods that a call may use. MD5 is not found in the random
             // chooser, so the init fails although the algorithm itself was set correctly.
             BSAFEUtility::digestInit(a.obj(), nullptr, BSAFEUtility::RANDOM_CHOOSER);
         },
         572012, "B_DigestInit", kit::STATUS_METHOD_NOT_IN_CHOOSER},
    };
    for (const FailureCase& c : cases)
        expectFailure(c);
}

TEST(BSAFECiphers, PaddingAndHeldBackBlocks)
{
    const auto key = kitrunner::itemKey(DES_KEY);
    // Padding adds 1 to 8 bytes to reach a multiple of 8. Empty input therefore gives one block of
    // 8, and 8 bytes of input give 16. Without padding, empty input gives no output.
    EXPECT_EQ(kitrunner::cipher(kitrunner::desCBC(IV, true), key, true, {}).size(), 8u);
    EXPECT_TRUE(kitrunner::cipher(kitrunner::desCBC(IV, false), key, true, {}).empty());
    const Bytes eight = bytesOf("8 bytes!");
    const Bytes sixteen = kitrunner::cipher(kitrunner::desCBC(IV, true), key, true, eight);
    EXPECT_EQ(sixteen.size(), 16u);
    EXPECT_EQ(kitrunner::cipher(kitrunner::desCBC(IV, true), key, false, sixteen), eight);

    // Three bytes stay in the kit until later input or the final step.
    const auto des = kitrunner::desCBC(IV, true);
    BSAFEUtility::encryptInit(des.obj(), key.obj(), BSAFEUtility::ENCRYPTION_CHOOSER);
    unsigned char out[32];
    // Starts at 99 so that the 0 expected below can only come from the call itself.
    unsigned written = 99;
    BSAFEUtility::encryptUpdate(des.obj(), out, &written, sizeof out, eight.data(), 3,
                                kitrunner::random().obj());
    EXPECT_EQ(written, 0u);
}

TEST(BSAFECiphers, OutputNeverPassesTheGivenMaximum)
{
    const auto key = kitrunner::itemKey(DES_KEY);
    const auto des = kitrunner::desCBC(IV, true);
    BSAFEUtility::encryptInit(des.obj(), key.obj(), BSAFEUtility::ENCRYPTION_CHOOSER);
    const Bytes input(64, 0);
    unsigned char out[64];
    unsigned written = 0;
    // 64 bytes of input with 64 bytes of room must be refused, although the input is a whole
    // number of blocks. Callers have to offer update more room than the input length.
    EXPECT_THROW(BSAFEUtility::encryptUpdate(des.obj(), out, &written, sizeof out, input.data(), 64,
                                             kitrunner::random().obj()),
                 TRVKRYException);
}

TEST(BSAFECiphers, RSABlockOperationsRoundTrip)
{
    BSAFEUtility::Key pub, priv;
    kitrunner::generateRSAKeyPair(1024, pub, priv);
    const void* info = nullptr;
    BSAFEUtility::getKeyInfo(&info, pub.obj(), kit::KI::RSAPublic);
    // The length is in bytes: 1024 / 8 = 128.
    EXPECT_EQ(static_cast<const kit::RSAPublicComponents*>(info)->modulus.len, 128u);

    const Bytes secret = bytesOf("a session key");
    // Each of the two operations serves both directions. The public one seals with the public key
    // and opens what the private key made; the private one does the reverse.
    const BSAFEUtility::Algorithm publicOp(kit::AI::PKCS_RSAPublic, nullptr);
    const BSAFEUtility::Algorithm privateOp(kit::AI::PKCS_RSAPrivate, nullptr);
    const Bytes sealed = kitrunner::cipher(publicOp, pub, true, secret);
    EXPECT_EQ(sealed.size(), 128u);
    EXPECT_EQ(kitrunner::cipher(privateOp, priv, false, sealed), secret);
    const Bytes signedBlock = kitrunner::cipher(privateOp, priv, true, secret);
    EXPECT_EQ(kitrunner::cipher(publicOp, pub, false, signedBlock), secret);
    // Block type 1 is deterministic, block type 2 is not.
    EXPECT_EQ(kitrunner::cipher(privateOp, priv, true, secret), signedBlock);
    // Fresh random padding makes a second sealing of the same secret differ from the first. Tests
    // can therefore check sealed data by opening it, not by comparing it.
    EXPECT_NE(kitrunner::cipher(publicOp, pub, true, secret), sealed);
    // More than the modulus cannot go in.
    EXPECT_THROW(kitrunner::cipher(publicOp, pub, true, Bytes(129)), TRVKRYException);
}

TEST(BSAFESignatures, BadSignaturesAreFalseNotErrors)
{
    const Bytes der = [] {
        BSAFEUtility::Key pub, priv;
        kitrunner::generateRSAKeyPair(1024, pub, priv);
        const void* info = nullptr;
        BSAFEUtility::getKeyInfo(&info, pub.obj(), kit::KI::RSAPublicBER);
        const auto* item = static_cast<const kit::Item*>(info);
        // Copied out because the key holders end with this lambda, and the item points at memory
        // this code does not own.
        return Bytes(item->data, item->data + item->len);
    }();
    const auto pub = kitrunner::encodedKey(kit::KI::RSAPublicBER, der);
    const Bytes data = bytesOf("data");
    // The sizes cover empty, far too short, one byte short, exact and far too long for a 128-byte
    // modulus. The exact one can be rejected only for its content.
    for (const Bytes& signature : {Bytes(), Bytes(1, 0), Bytes(127, 0x55), Bytes(128, 0x55), Bytes(500, 1)})
        EXPECT_FALSE(kitrunner::verify(kit::AI::SHA1WithRSAEncryption, pub, data, signature));
    // A public key in the private form, or trailing bytes, are refused.
    EXPECT_THROW(kitrunner::encodedKey(kit::KI::PKCS_RSAPrivateBER, der), TRVKRYException);
    Bytes longer = der;
    longer.push_back(0);
    EXPECT_THROW(kitrunner::encodedKey(kit::KI::RSAPublicBER, longer), TRVKRYException);
    // The encoding names RSA as its algorithm, so it is refused as a DSA key even though it is
    // well formed.
    EXPECT_THROW(kitrunner::encodedKey(kit::KI::DSAPublicBER, der), TRVKRYException);
}

TEST(BSAFESignatures, DSASignatureMustFitTheGivenMaximum)
{
    const kit::DSAParamGenParams bits = {1024};
    const BSAFEUtility::Algorithm parameters(kit::AI::DSAParamGen, &bits);
    // DSA generation takes two rounds. The parameter algorithm is initialized and fills the blank
    // generator, and the generator then needs an init of its own before it can make a key pair.
    BSAFEUtility::generateInit(parameters.obj(), BSAFEUtility::KEYGEN_CHOOSER);
    BSAFEUtility::Algorithm generator;
    BSAFEUtility::generateParameters(parameters.obj(), generator.obj(), kitrunner::random().obj());
    BSAFEUtility::generateInit(generator.obj(), BSAFEUtility::KEYGEN_CHOOSER);
    BSAFEUtility::Key pub, priv;
    BSAFEUtility::generateKeypair(generator.obj(), pub.obj(), priv.obj(), kitrunner::random().obj());
    const void* info = nullptr;
    BSAFEUtility::getKeyInfo(&info, pub.obj(), kit::KI::DSAPublic);
    // The subprime has 160 bits, hence 20 bytes. The signature sizes below follow from it.
    EXPECT_EQ(static_cast<const kit::DSAPublicComponents*>(info)->params.subPrime.len, 20u);

    const BSAFEUtility::Algorithm signer(kit::AI::DSAWithSHA1, nullptr);
    BSAFEUtility::signInit(signer.obj(), priv.obj(), BSAFEUtility::SIGNATURE_CHOOSER);
    // One byte below the largest encoded signature. Each of the two integers takes up to 20 bytes,
    // a leading zero and 2 header bytes, so 23; two of them and a 2-byte sequence header give 48.
    unsigned char small[47];
    unsigned length = 0;
    EXPECT_THROW(BSAFEUtility::signFinal(signer.obj(), small, &length, sizeof small,
                                         kitrunner::random().obj()),
                 TRVKRYException);
    unsigned char fits[48];
    // The same signer finishes here without a new init, so the refusal above must leave it usable.
    BSAFEUtility::signFinal(signer.obj(), fits, &length, sizeof fits, kitrunner::random().obj());
    // An upper bound and not an equality, because the encoded integers get shorter when they have
    // leading zero bytes.
    EXPECT_LE(length, 48u);
}

// The kit's providers live in a context of its own: after RC4 and DES have
// run through it, the process's default context still has no legacy
// provider and offers no RC4.
TEST(KitContext, HostsOpenSSLIsUntouched)
{
    kitrunner::cipher(kitrunner::rc4(), kitrunner::itemKey(Bytes(16, 7)), true, Bytes(32));
    kitrunner::cipher(kitrunner::desCBC(IV, true), kitrunner::itemKey(DES_KEY), true, Bytes(32));
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EXPECT_EQ(rc4, nullptr);
    // Freeing null does nothing, so this also covers the expected case.
    EVP_CIPHER_free(rc4);
    // The failed fetch leaves an entry in the thread's OpenSSL error queue. It is cleared so that
    // later tests do not pick it up.
    ERR_clear_error();
}

} // namespace
