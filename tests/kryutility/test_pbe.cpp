// Password-protected PKCS #8 keys: what openssl pkcs8 -v1 wrote decrypts
// here, what the toolbox writes decrypts with openssl pkcs8, all eight PBE
// types round-trip, and damaged or wrong input is refused, never accepted.
#include "commandrunner.h"
#include "encryptedprivatekeyinfo.h"
#include "pbeparameter.h"
#include "privatekeyinfo.h"
#include "recordingmemory.h"
#include "rsaprivatekey.h"
#include "toolboxtest.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvkryexception.h"
#include "trvkryutility.h"

#include <string>

using namespace toolboxtest;
using U = TRVKRYUtility;

namespace {

// The round-trip and wrong-password tests loop over this table, so a type added here is covered by
// both.
const TRVASNOID::Type kAllTypes[] = {
    TRVASNOID::PBEWithMD2AndDESCBC,     TRVASNOID::PBEWithMD5AndDESCBC,     TRVASNOID::PBEWithSHA1AndDESCBC,
    TRVASNOID::PBEWithSHA1And40BitRC2,  TRVASNOID::PBEWithSHA1And128BitRC2, TRVASNOID::PBEWithSHA1And40BitRC4,
    TRVASNOID::PBEWithSHA1And128BitRC4, TRVASNOID::PBEWithSHA1And3DESCBC,
};

// Tells the RC4 types, whose output is as long as the input, from the block cipher types, whose
// output is padded. The expected length in the round-trip test depends on it.
bool isStream(TRVASNOID::Type type)
{
    return type == TRVASNOID::PBEWithSHA1And40BitRC4 || type == TRVASNOID::PBEWithSHA1And128BitRC4;
}

Bytes der(const asn_object& object)
{
    return bytes(TRVASNUtility::getDEREncoding(object));
}

// Reads salt and count back from the stored parameters by writing them out and decoding them again
// as a PBEParameter. Results go through references because ASSERT needs a function returning void;
// after a failure they may be unset.
void parameters(const EncryptedPrivateKeyInfo& encrypted, Bytes& salt, long& count)
{
    buffer_t out;
    ASSERT_EQ(encrypted.encryptionAlgorithm.parameters.write(out), 0);
    PBEParameter parameter;
    decode(Bytes(out.data, out.data + out.length), parameter);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(parameter.salt.get_value(bytes, length), 0);
    // The salt is copied because the parameter object it was read from ends with this function.
    salt.assign(bytes, bytes + length);
    ASSERT_EQ(parameter.iterationCount.get_value(count), 0);
}

// Replaces the parameters as a whole, so the stored salt is lost along with the count. The result
// can no longer decrypt to the key and suits only tests that expect a refusal.
void setCount(EncryptedPrivateKeyInfo& encrypted, long count)
{
    PBEParameter parameter;
    // Eight bytes is a length the toolbox takes, which leaves the count as the only thing wrong.
    const Bytes salt(8, 0x11);
    ASSERT_EQ(parameter.salt.set_value(salt.data(), salt.size()), 0);
    ASSERT_EQ(parameter.iterationCount.set_value(count), 0);
    const Bytes encoded = der(parameter);
    r_buffer_t in = view(encoded);
    ASSERT_EQ(encrypted.encryptionAlgorithm.parameters.read(in), 0);
}

// Each test gets its own fixture object with the password, the unencrypted key in DER and the same
// key decoded.
class ToolboxPBE : public ::testing::Test {
protected:
    void SetUp() override { decode(plain_, key_); }

    // The RSAPrivateKey inside the PrivateKeyInfo.
    Bytes rsaKey() const
    {
        // EXPECT is used since ASSERT can't stand in a function that returns a value. If the read
        // fails, the pointer and length stay zero and the result is empty.
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        EXPECT_EQ(key_.privateKey.get_value(bytes, length), 0);
        return Bytes(bytes, bytes + length);
    }

    // Members are initialised in the order declared, so the password must stay ahead of the bytes
    // made from it. at(0) throws on an empty file where [0] would be undefined.
    const std::string password_ = fixture::readLines(fixture::path("kryutility/password.txt")).at(0);
    const Bytes passwordBytes_ = text(password_);
    const Bytes plain_ = fixtureBytes("rsa-1024.p8");
    PrivateKeyInfo key_{ASN_SENSITIVE};
};

TEST_F(ToolboxPBE, OpensslOutputDecrypts)
{
    for (const char* name : {"rsa-1024.sha1des-2048.epki", "rsa-1024.md5des-5.epki"}) {
        SCOPED_TRACE(name);
        EncryptedPrivateKeyInfo encrypted;
        decode(fixtureBytes(name), encrypted);
        PrivateKeyInfo decrypted(ASN_SENSITIVE);
        // No algorithm is passed: type, salt and count are taken from the decoded structure, and
        // the caller supplies only the password.
        U::getPrivateKeyInfo(encrypted, view(passwordBytes_), decrypted, nullptr);
        EXPECT_EQ(der(decrypted), plain_);
    }
}

TEST_F(ToolboxPBE, OutputDecryptsWithOpenssl)
{
    for (TRVASNOID::Type type : {TRVASNOID::PBEWithMD5AndDESCBC, TRVASNOID::PBEWithSHA1AndDESCBC}) {
        SCOPED_TRACE(int(type));
        EncryptedPrivateKeyInfo encrypted;
        U::getEncryptedPrivateKeyInfo(type, key_, view(passwordBytes_), encrypted, nullptr);
        // The encrypted DER is handed to the command as its input and the password as an argument,
        // so openssl shares nothing with the toolbox but these bytes.
        const CommandResult result = runCommand(
            openssl({"pkcs8", "-inform", "DER", "-outform", "DER", "-passin", "pass:" + password_}), der(encrypted));
        ASSERT_EQ(result.status, 0);
        // openssl writes the key it decrypted in the PKCS #1 form.
        EXPECT_EQ(result.out, rsaKey());
    }
}

TEST_F(ToolboxPBE, EveryTypeRoundTripsWithFreshSalt)
{
    for (TRVASNOID::Type type : kAllTypes) {
        SCOPED_TRACE(int(type));
        // Two encryptions of the same key under the same type and password, so whatever differs
        // between them comes from the salt.
        EncryptedPrivateKeyInfo first, second;
        U::getEncryptedPrivateKeyInfo(type, key_, view(passwordBytes_), first, nullptr);
        U::getEncryptedPrivateKeyInfo(type, key_, view(passwordBytes_), second, nullptr);
        Bytes salt;
        long count = 0;
        parameters(first, salt, count);
        EXPECT_EQ(salt.size(), 8u);
        EXPECT_EQ(count, 5);
        const unsigned char* data = nullptr;
        unsigned long length = 0;
        ASSERT_EQ(first.encryptedData.get_value(data, length), 0);
        // A block type always pads, to the next multiple of 8: 634 bytes would give (79 + 1) * 8 =
        // 640, and 640 bytes would give 648, a whole block of padding. A stream type adds nothing.
        if (isStream(type))
            EXPECT_EQ(length, plain_.size());
        else
            EXPECT_EQ(length, (plain_.size() / 8 + 1) * 8);
        EXPECT_NE(der(first), der(second));
        // Pointers are listed because a braced list of the objects themselves would copy them.
        for (const EncryptedPrivateKeyInfo* encrypted : {&first, &second}) {
            PrivateKeyInfo decrypted(ASN_SENSITIVE);
            U::getPrivateKeyInfo(*encrypted, view(passwordBytes_), decrypted, nullptr);
            EXPECT_EQ(der(decrypted), plain_);
        }
    }
}

// A wrong password fails in the padding check or in decoding; it is never
// taken for the key.
TEST_F(ToolboxPBE, WrongPasswordIsRefused)
{
    const Bytes wrong = text(password_ + "!");
    for (TRVASNOID::Type type : kAllTypes) {
        SCOPED_TRACE(int(type));
        EncryptedPrivateKeyInfo encrypted;
        U::getEncryptedPrivateKeyInfo(type, key_, view(passwordBytes_), encrypted, nullptr);
        PrivateKeyInfo decrypted(ASN_SENSITIVE);
        // Which error appears varies. RC4 has no padding, so wrong output is only caught in
        // decoding. With a block cipher, garbage can now and then end in valid padding and also
        // get as far as decoding. As the salt is fresh on each run, the same type may fail either
        // way.
        const int code = raisedCode([&] { U::getPrivateKeyInfo(encrypted, view(wrong), decrypted, nullptr); });
        EXPECT_TRUE(code == TRVKRY_ERR_DECRYPTION_FAILED || (code >> 16) == 0x04E8) << code;
    }
}

TEST_F(ToolboxPBE, StoredIterationCountsOutsideTheBoundAreRefused)
{
    EncryptedPrivateKeyInfo encrypted;
    decode(fixtureBytes("rsa-1024.md5des-5.epki"), encrypted);
    // Zero, a negative count and the first value above 1000000 are tried. The bound matters
    // because the count comes from the input and sets how much work decryption does.
    for (long count : {0L, -1L, 1000001L, 2000000L}) {
        setCount(encrypted, count);
        PrivateKeyInfo decrypted(ASN_SENSITIVE);
        EXPECT_EQ(raisedCode([&] { U::getPrivateKeyInfo(encrypted, view(passwordBytes_), decrypted, nullptr); }),
                  ASN_INVALID_VALUE)
            << count;
    }
}

TEST_F(ToolboxPBE, UnknownAlgorithmsAndDeclinedInputs)
{
    EncryptedPrivateKeyInfo encrypted;
    EXPECT_EQ(raisedCode([&] {
                  // This is an identifier the toolbox knows, but one for signatures, so it must be
                  // refused as an encryption type.
                  U::getEncryptedPrivateKeyInfo(TRVASNOID::SHA1WithDSASignature, key_, view(passwordBytes_),
                                                encrypted, nullptr);
              }),
              TRVKRY_ERR_INVALID_ALGORITHM);
    EXPECT_EQ(raisedCode([&] {
                  // The type is valid this time and the password is empty, which is reported with
                  // a different code from an unknown type.
                  U::getEncryptedPrivateKeyInfo(TRVASNOID::PBEWithMD5AndDESCBC, key_, r_buffer_t(), encrypted,
                                                nullptr);
              }),
              TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);

    // The published PKCS #12 identifier of 3-key triple DES is not one of
    // the eight.
    decode(fixtureBytes("rsa-1024.md5des-5.epki"), encrypted);
    const TRVASNOID::arc_t pkcs12TripleDES[] = {1, 2, 840, 113549, 1, 12, 1, 3};
    // Only the identifier is replaced. The parameters from the fixture remain valid, so the
    // algorithm alone causes the error.
    ASSERT_EQ(encrypted.encryptionAlgorithm.algorithm.set_value(pkcs12TripleDES, 8), 0);
    PrivateKeyInfo decrypted(ASN_SENSITIVE);
    EXPECT_EQ(raisedCode([&] { U::getPrivateKeyInfo(encrypted, view(passwordBytes_), decrypted, nullptr); }),
              TRVKRY_ERR_INVALID_ALGORITHM);
    // Damaged parameters are reported before the algorithm.
    setCount(encrypted, 0);
    // The foreign identifier is still in place, so both parts are now wrong, and the code returned
    // shows which is checked first.
    EXPECT_EQ(raisedCode([&] { U::getPrivateKeyInfo(encrypted, view(passwordBytes_), decrypted, nullptr); }),
              ASN_INVALID_VALUE);

    // A salt of 7 bytes is declined by the provider.
    decode(fixtureBytes("rsa-1024.md5des-5.epki"), encrypted);
    // Decoding the fixture again has restored the identifier, and the count of 5 is acceptable, so
    // the short salt is the only fault. PKCS #5 asks for eight bytes.
    PBEParameter parameter;
    const Bytes salt(7, 0x22);
    ASSERT_EQ(parameter.salt.set_value(salt.data(), salt.size()), 0);
    ASSERT_EQ(parameter.iterationCount.set_value(5L), 0);
    const Bytes encoded = der(parameter);
    r_buffer_t in = view(encoded);
    ASSERT_EQ(encrypted.encryptionAlgorithm.parameters.read(in), 0);
    EXPECT_EQ(raisedCode([&] { U::getPrivateKeyInfo(encrypted, view(passwordBytes_), decrypted, nullptr); }),
              TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
}

// The private exponent is in no block given back to the allocator after a
// key went through encryption and decryption.
TEST_F(ToolboxPBE, KeyBytesAreWipedOnTheWay)
{
    RSAPrivateKey rsa(ASN_SENSITIVE);
    decode(rsaKey(), rsa);
    const unsigned char* exponent = nullptr;
    unsigned long exponentLength = 0;
    ASSERT_EQ(rsa.privateExponent.get_value(exponent, exponentLength), 0);
    // The exponent is copied out before recording starts, as the pattern to search for later.
    const Bytes secret(exponent, exponent + exponentLength);
    // The recorder is made before the inner block and outlives it, so the buffers freed at the
    // closing brace are among those searched.
    trvtest::RecordingMemory memory;
    {
        EncryptedPrivateKeyInfo encrypted;
        U::getEncryptedPrivateKeyInfo(TRVASNOID::PBEWithMD5AndDESCBC, key_, view(passwordBytes_), encrypted, nullptr);
        PrivateKeyInfo decrypted(ASN_SENSITIVE);
        U::getPrivateKeyInfo(encrypted, view(passwordBytes_), decrypted, nullptr);
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        ASSERT_EQ(decrypted.privateKey.get_value(bytes, length), 0);
        // Without this check a decryption that failed early would also leave no exponent behind,
        // and the test would pass for nothing.
        EXPECT_EQ(Bytes(bytes, bytes + length), rsaKey());
    }
    // Shows that the recorder saw blocks being freed. With none recorded, the search below could
    // not fail.
    EXPECT_GT(memory.freedCount(), 0u);
    EXPECT_FALSE(memory.freedHolding(secret));
}

}  // namespace
