// The kit against outside implementations: the openssl command (legacy and
// default providers), OpenSSL's EVP_BytesToKey, and Debian's
// python3-pycryptodome for MD2.
#include "commandrunner.h"
#include "kitrunner.h"
#include "scratchdir.h"
#include "secretkeyderivation.h"
#include "trvkryexception.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

// Compares the kit's results with those of other implementations, reached by running a command or
// by calling OpenSSL directly. Inputs come from this seeded generator, so a failure can be
// repeated with the same bytes. Deterministic results are compared byte for byte; results with
// random content are checked by letting one side open or verify what the other side made. The RSA
// tests share a fixture that has openssl generate a key and gives it to both sides in the forms
// they read.
Bytes pseudoRandom(size_t length, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes out(length);
    for (auto& b : out)
        b = static_cast<unsigned char>(gen());
    return out;
}

void writeFile(const std::string& path, const Bytes& data)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete before a command is started on it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

// Pairs an openssl cipher option with the kit algorithm that must give the same bytes. The key
// length is in bytes and is that of the key given to openssl; for two-key triple DES the kit gets
// a longer one.
struct CipherCase {
    const char* name;
    const char* opensslCipher;
    unsigned keyLength;
    kit::AI kind;  // DES_CBC_IV8, DES_EDE3_CBC_IV8, RC2_CBC or RC4, padded or not below
    // False for the RC4 rows too. A stream cipher has nothing to pad, and the test tells the two
    // situations apart by kind.
    bool pad;
};

const CipherCase CIPHER_CASES[] = {
    {"DES", "-des-cbc", 8, kit::AI::DES_CBC_IV8, true},
    {"DES no padding", "-des-cbc", 8, kit::AI::DES_CBC_IV8, false},
    {"3DES three keys", "-des-ede3-cbc", 24, kit::AI::DES_EDE3_CBC_IV8, true},
    {"3DES three keys no padding", "-des-ede3-cbc", 24, kit::AI::DES_EDE3_CBC_IV8, false},
    {"3DES two keys", "-des-ede-cbc", 16, kit::AI::DES_EDE3_CBC_IV8, true},
    {"RC2 40", "-rc2-40-cbc", 5, kit::AI::RC2_CBC, true},
    {"RC2 128", "-rc2-cbc", 16, kit::AI::RC2_CBC, true},
    {"RC2 128 no padding", "-rc2-cbc", 16, kit::AI::RC2_CBC, false},
    {"RC4 128", "-rc4", 16, kit::AI::RC4, false},
    {"RC4 40", "-rc4-40", 5, kit::AI::RC4, false},
};

// Makes a new algorithm holder per call, so an encryption and the decryption after it share no
// chaining state. The IV is ignored for RC4.
BSAFEUtility::Algorithm kitCipher(const CipherCase& c, const Bytes& key, const Bytes& iv)
{
    switch (c.kind) {
    case kit::AI::DES_CBC_IV8: return kitrunner::desCBC(iv, c.pad);
    case kit::AI::DES_EDE3_CBC_IV8: return kitrunner::des3CBC(iv, c.pad);
    // RC2 has an effective key size in bits besides the key itself. It is taken from the key
    // length here, 5 bytes giving 40 and 16 giving 128, to agree with the openssl cipher named in
    // the row.
    case kit::AI::RC2_CBC: return kitrunner::rc2CBC(iv, static_cast<unsigned>(key.size() * 8), c.pad);
    default: return kitrunner::rc4();
    }
}

TEST(OpenSSLCrossCheck, CiphersMatchOpensslEnc)
{
    unsigned seed = 1;
    for (const CipherCase& c : CIPHER_CASES) {
        // The seed moves on with each key, IV and plain text, so no two of them share a seed.
        // Adding a row or a length shifts the data of the cases that follow.
        const Bytes key = pseudoRandom(c.keyLength, seed++);
        const Bytes iv = pseudoRandom(8, seed++);
        // The kit's 3-key EDE takes a two-key key as K1 K2 K1.
        Bytes kitKey = key;
        // Eight more bytes, the first key again, bring the 16-byte key to the 24 bytes that the
        // kit expects.
        if (c.keyLength == 16 && c.kind == kit::AI::DES_EDE3_CBC_IV8)
            kitKey.insert(kitKey.end(), key.begin(), key.begin() + 8);
        // Lengths on both sides of the 8-byte block edge, and some that span many blocks.
        for (size_t length : {0, 1, 7, 8, 9, 64, 1000, 1024}) {
            const bool block = c.kind != kit::AI::RC4;
            // A block cipher without padding takes whole blocks only, so 1, 7 and 9 are skipped
            // while 0, 8, 64, 1000 and 1024 stay.
            if (block && !c.pad && length % 8 != 0)
                continue;
            const Bytes plain = pseudoRandom(length, seed++);
            std::vector<std::string> args = {"enc", c.opensslCipher, "-K", toHex(key)};
            if (c.kind != kit::AI::RC4)
                args.insert(args.end(), {"-iv", toHex(iv)});
            // Left out for RC4, where pad is false for want of blocks and not because padding was
            // turned off.
            if (!c.pad && block)
                args.push_back("-nopad");
            const CommandResult theirs = runCommand(openssl(args), plain);
            ASSERT_EQ(theirs.status, 0) << c.name;
            const Bytes ours = kitrunner::cipher(kitCipher(c, kitKey, iv), kitrunner::itemKey(kitKey),
                                                 true, plain, {3, 5});
            EXPECT_EQ(toHex(ours), toHex(theirs.out)) << c.name << ", " << length << " bytes";
            // Decrypts openssl's output and not the kit's own, so this check stands by itself even
            // if the comparison above has failed.
            EXPECT_EQ(toHex(kitrunner::cipher(kitCipher(c, kitKey, iv), kitrunner::itemKey(kitKey),
                                              false, theirs.out, {1, 8})),
                      toHex(plain)) << c.name << ", " << length << " bytes";
        }
    }
}

// Gives each test a fresh 1024-bit key made by openssl. The PEM file is for commands that want a
// path, the two DER forms are what encodedKey imports into the kit. A failed assertion in SetUp
// keeps the test body from running with half a key.
class RSACrossCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No output file is named, so the key arrives on standard output and can be piped into the
        // two conversions below.
        const CommandResult pem = runCommand(
            openssl({"genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"}));
        ASSERT_EQ(pem.status, 0);
        keyFile_ = scratch_.file("key.pem");
        writeFile(keyFile_, pem.out);
        // Rewrites the key as an unencrypted PKCS #8 structure, the form imported as
        // PKCS_RSAPrivateBER.
        const CommandResult der = runCommand(openssl({"pkcs8", "-topk8", "-nocrypt", "-outform", "DER"}), pem.out);
        const CommandResult pub = runCommand(openssl({"pkey", "-pubout", "-outform", "DER"}), pem.out);
        ASSERT_EQ(der.status, 0);
        ASSERT_EQ(pub.status, 0);
        privateKeyDER_ = der.out;
        publicKeyDER_ = pub.out;
    }

    trvtest::ScratchDir scratch_;
    std::string keyFile_;
    Bytes privateKeyDER_;
    Bytes publicKeyDER_;
};

// PKCS #1 v1.5 signatures contain no random part, so both sides must produce identical bytes. The
// kit must also accept openssl's signature and reject it for altered data or an altered signature.
TEST_F(RSACrossCheck, SignaturesEqualOpensslDgstByteForByte)
{
    const auto privateKey = kitrunner::encodedKey(kit::KI::PKCS_RSAPrivateBER, privateKeyDER_);
    const auto publicKey = kitrunner::encodedKey(kit::KI::RSAPublicBER, publicKeyDER_);
    const struct {
        const char* digest;
        kit::AI type;
    } rows[] = {{"-md5", kit::AI::MD5WithRSAEncryption}, {"-sha1", kit::AI::SHA1WithRSAEncryption}};
    for (const auto& row : rows) {
        for (size_t length : {0, 3, 1000}) {
            const Bytes data = pseudoRandom(length, static_cast<unsigned>(length) + 7);
            const CommandResult theirs = runCommand(openssl({"dgst", row.digest, "-sign", keyFile_}), data);
            ASSERT_EQ(theirs.status, 0);
            const Bytes ours = kitrunner::sign(row.type, privateKey, data);
            EXPECT_EQ(toHex(ours), toHex(theirs.out)) << row.digest << " " << length;
            EXPECT_TRUE(kitrunner::verify(row.type, publicKey, data, theirs.out));
            Bytes other = data;
            // A single zero byte at the end must already change the digest. With length 0 this
            // compares empty data against one zero byte.
            other.push_back(0);
            EXPECT_FALSE(kitrunner::verify(row.type, publicKey, other, theirs.out));
            // One flipped bit anywhere in openssl's signature is a plain false.
            for (size_t bit : {size_t(0), size_t(7), theirs.out.size() * 4, theirs.out.size() * 8 - 1}) {
                Bytes flipped = theirs.out;
                // The bit number splits into a byte index and a position within the byte. For a
                // 128-byte signature the four bits are 0 and 7 in byte 0, 512 in byte 64, and
                // 1023, the top bit of byte 127.
                flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
                EXPECT_FALSE(kitrunner::verify(row.type, publicKey, data, flipped)) << row.digest << " bit " << bit;
            }
        }
    }
}

// PKCS #1 v1.5 blocks both ways with openssl pkeyutl: block type 2 sealed
// here opens there and the reverse; block type 1 equals pkeyutl -sign.
TEST_F(RSACrossCheck, EncryptionInteroperatesWithPkeyutl)
{
    const auto privateKey = kitrunner::encodedKey(kit::KI::PKCS_RSAPrivateBER, privateKeyDER_);
    const auto publicKey = kitrunner::encodedKey(kit::KI::RSAPublicBER, publicKeyDER_);
    const BSAFEUtility::Algorithm publicOp(kit::AI::PKCS_RSAPublic, nullptr);
    const BSAFEUtility::Algorithm privateOp(kit::AI::PKCS_RSAPrivate, nullptr);
    // The 11 bytes missing from 128 are the two leading bytes, at least eight bytes of padding and
    // the zero byte that ends it.
    for (size_t length : {1, 16, 36, 117}) {  // 117: the most a 1024-bit block takes
        const Bytes plain = pseudoRandom(length, static_cast<unsigned>(length) + 40);
        // Not compared with openssl's own sealed block, since the random padding makes any two
        // differ. Opening it is the test.
        const Bytes sealed = kitrunner::cipher(publicOp, publicKey, true, plain);
        const CommandResult opened = runCommand(openssl({"pkeyutl", "-decrypt", "-inkey", keyFile_}), sealed);
        ASSERT_EQ(opened.status, 0) << length;
        EXPECT_EQ(toHex(opened.out), toHex(plain)) << length;

        const CommandResult theirs = runCommand(openssl({"pkeyutl", "-encrypt", "-inkey", keyFile_}), plain);
        ASSERT_EQ(theirs.status, 0) << length;
        EXPECT_EQ(toHex(kitrunner::cipher(privateOp, privateKey, false, theirs.out)), toHex(plain)) << length;

        if (length > 64)
            continue;  // pkeyutl -sign takes at most a digest's worth
        // No digest is named, so pkeyutl pads the input as it stands. That makes its result
        // comparable with the kit's bare private-key operation.
        const CommandResult signedBlock = runCommand(openssl({"pkeyutl", "-sign", "-inkey", keyFile_}), plain);
        ASSERT_EQ(signedBlock.status, 0) << length;
        EXPECT_EQ(toHex(kitrunner::cipher(privateOp, privateKey, true, plain)), toHex(signedBlock.out)) << length;
    }
}

// The outside signature comes from a Python script that reads the key file named in its first
// argument and the data on standard input. The -s option keeps the user's own site-packages out,
// so the system's package is used.
TEST_F(RSACrossCheck, MD2SignatureEqualsPycryptodome)
{
    const std::string script =
        "import sys\n"
        "from Cryptodome.Hash import MD2\n"
        "from Cryptodome.PublicKey import RSA\n"
        "from Cryptodome.Signature import pkcs1_15\n"
        "key = RSA.import_key(open(sys.argv[1], 'rb').read())\n"
        "sys.stdout.buffer.write(pkcs1_15.new(key).sign(MD2.new(sys.stdin.buffer.read())))\n";
    const Bytes data = bytesOf("md2WithRSAEncryption still signs old certificates");
    const CommandResult theirs = runCommand({TRV_DEBIAN_PYTHON, "-s", "-c", script, keyFile_}, data);
    ASSERT_EQ(theirs.status, 0);
    const auto privateKey = kitrunner::encodedKey(kit::KI::PKCS_RSAPrivateBER, privateKeyDER_);
    EXPECT_EQ(toHex(kitrunner::sign(kit::AI::MD2WithRSAEncryption, privateKey, data)), toHex(theirs.out));
    const auto publicKey = kitrunner::encodedKey(kit::KI::RSAPublicBER, publicKeyDER_);
    EXPECT_TRUE(kitrunner::verify(kit::AI::MD2WithRSAEncryption, publicKey, data, theirs.out));
}

// Turns captured output into text for comparison and for failure messages.
std::string textOf(const CommandResult& r)
{
    return std::string(r.out.begin(), r.out.end());
}

// A whole signature or block without its leading zero byte is one byte
// short of the modulus and is refused, as openssl dgst -verify ("wrong
// signature length") and pycryptodome refuse it; the whole one passes
// everywhere.  openssl pkeyutl -decrypt pads a short block, so the outside
// check of the decryption is pycryptodome's.
TEST_F(RSACrossCheck, InputsOneByteShortOfTheModulusAreRefused)
{
    const auto privateKey = kitrunner::encodedKey(kit::KI::PKCS_RSAPrivateBER, privateKeyDER_);
    const auto publicKey = kitrunner::encodedKey(kit::KI::RSAPublicBER, publicKeyDER_);
    const std::string pub = scratch_.file("pub.der");
    writeFile(pub, publicKeyDER_);
    const std::string md2Verify =
        "import sys\n"
        "from Cryptodome.Hash import MD2\n"
        "from Cryptodome.PublicKey import RSA\n"
        "from Cryptodome.Signature import pkcs1_15\n"
        "key = RSA.import_key(open(sys.argv[1], 'rb').read())\n"
        "try:\n"
        "    pkcs1_15.new(key).verify(MD2.new(open(sys.argv[2], 'rb').read()), open(sys.argv[3], 'rb').read())\n"
        "    print('valid')\n"
        "except ValueError as e:\n"
        "    print('refused:', e)\n";
    const struct {
        const char* name;
        kit::AI type;
        const char* digest;  // for openssl dgst; null: checked with pycryptodome
    } rows[] = {{"MD2", kit::AI::MD2WithRSAEncryption, nullptr},
                {"MD5", kit::AI::MD5WithRSAEncryption, "-md5"},
                {"SHA-1", kit::AI::SHA1WithRSAEncryption, "-sha1"}};
    for (const auto& row : rows) {
        Bytes data, signature;
        // Signs numbered messages until a signature starts with a zero byte. The top byte of a
        // 1024-bit modulus is at least 128, so this happens about once in 128 to 256 tries. The
        // limit of 100000 turns an endless search into a failure.
        for (unsigned i = 0; signature.empty() || signature[0] != 0; ++i) {
            ASSERT_LT(i, 100000u) << row.name;
            data = bytesOf(std::string(row.name) + " message " + std::to_string(i));
            signature = kitrunner::sign(row.type, privateKey, data);
        }
        // Dropping the leading zero leaves the same number, so a verifier that compared values
        // alone would accept it. Only a check of the length can refuse it.
        const Bytes shortened(signature.begin() + 1, signature.end());
        EXPECT_TRUE(kitrunner::verify(row.type, publicKey, data, signature)) << row.name;
        EXPECT_FALSE(kitrunner::verify(row.type, publicKey, data, shortened)) << row.name;

        const std::string message = scratch_.file("message"), whole = scratch_.file("whole.sig"),
                          cut = scratch_.file("short.sig");
        writeFile(message, data);
        writeFile(whole, signature);
        writeFile(cut, shortened);
        if (row.digest == nullptr) {
            EXPECT_EQ(textOf(runCommand({TRV_DEBIAN_PYTHON, "-s", "-c", md2Verify, keyFile_, message, whole})),
                      "valid\n");
            EXPECT_EQ(textOf(runCommand({TRV_DEBIAN_PYTHON, "-s", "-c", md2Verify, keyFile_, message, cut})),
                      "refused: Invalid signature\n");
            // The rest of the loop asks openssl, which has no digest option in the MD2 row.
            continue;
        }
        const auto check = [&](const std::string& sig) {
            return runCommand(openssl({"dgst", row.digest, "-keyform", "DER", "-verify", pub, "-signature", sig}),
                              data, true);
        };
        EXPECT_EQ(check(whole).status, 0) << row.name;
        const CommandResult refused = check(cut);
        EXPECT_NE(refused.status, 0) << row.name;
        // A nonzero status could also come from an unreadable file or a mistyped option. The text
        // confirms that the length was the reason.
        EXPECT_NE(textOf(refused).find("wrong signature length"), std::string::npos) << textOf(refused);
    }

    const BSAFEUtility::Algorithm publicOp(kit::AI::PKCS_RSAPublic, nullptr);
    const BSAFEUtility::Algorithm privateOp(kit::AI::PKCS_RSAPrivate, nullptr);
    const Bytes plain = bytesOf("sealed one byte short");
    Bytes sealed;
    // The same plain text can be sealed again and again, because new random padding gives a new
    // block each time.
    for (unsigned i = 0; sealed.empty() || sealed[0] != 0; ++i) {
        ASSERT_LT(i, 100000u);
        sealed = kitrunner::cipher(publicOp, publicKey, true, plain);
    }
    const Bytes shortened(sealed.begin() + 1, sealed.end());
    // A block made with the private key (block type 1) opens with the
    // public key only at its full length too.
    Bytes typeOne, typeOnePlain;
    // Block type 1 has fixed padding, so repeating one message would give the same block for ever.
    // The number in the text is what changes the result.
    for (unsigned i = 0; typeOne.empty() || typeOne[0] != 0; ++i) {
        ASSERT_LT(i, 100000u);
        typeOnePlain = bytesOf("block type 1, number " + std::to_string(i));
        typeOne = kitrunner::cipher(privateOp, privateKey, true, typeOnePlain);
    }
    // Holds references to the locals above, which outlive the loop. The first row opens with the
    // private key, the second with the public key.
    const struct {
        const BSAFEUtility::Algorithm& algorithm;
        const BSAFEUtility::Key& key;
        const Bytes& whole;
        const Bytes& plain;
    } openings[] = {{privateOp, privateKey, sealed, plain}, {publicOp, publicKey, typeOne, typeOnePlain}};
    for (const auto& o : openings) {
        EXPECT_EQ(toHex(kitrunner::cipher(o.algorithm, o.key, false, o.whole)), toHex(o.plain));
        try {
            // Cuts off the leading zero byte again. The shortage must be reported by the final
            // step, with the status for input length and not the one for bad input data that wrong
            // padding gives.
            kitrunner::cipher(o.algorithm, o.key, false, Bytes(o.whole.begin() + 1, o.whole.end()));
            ADD_FAILURE() << "a short block opened";
        } catch (const TRVKRYException& e) {
            EXPECT_EQ(e.getError(), 572017);
            EXPECT_EQ(std::string(e.getMessage().c_str()),
                      "B_DecryptFinal() returned error " + std::to_string(kit::STATUS_INPUT_LEN));
        }
    }
    // The script catches ValueError alone. If the padding were bad, decrypt would return None and
    // the decode call would raise another exception, so a line starting with "refused:" does not
    // stand for a padding error.
    const std::string opener =
        "import sys\n"
        "from Cryptodome.Cipher import PKCS1_v1_5\n"
        "from Cryptodome.PublicKey import RSA\n"
        "key = RSA.import_key(open(sys.argv[1], 'rb').read())\n"
        "try:\n"
        "    print(PKCS1_v1_5.new(key).decrypt(sys.stdin.buffer.read(), None).decode())\n"
        "except ValueError as e:\n"
        "    print('refused:', e)\n";
    EXPECT_EQ(textOf(runCommand({TRV_DEBIAN_PYTHON, "-s", "-c", opener, keyFile_}, sealed)), "sealed one byte short\n");
    const std::string refused = textOf(runCommand({TRV_DEBIAN_PYTHON, "-s", "-c", opener, keyFile_}, shortened));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(refused.rfind("refused: Ciphertext with incorrect length", 0), 0u) << refused;
}

// Keys the kit generates are read by openssl, and its signatures verify there.
TEST(OpenSSLCrossCheck, GeneratedKeysSignForOpenssl)
{
    trvtest::ScratchDir scratch;
    // The public exponent 65537, high byte first: 0x010001.
    const unsigned char exponent[] = {1, 0, 1};
    // The item's data pointer is not const, hence the cast. The array has to stay alive while the
    // parameters that point to it are in use.
    const kit::RSAKeyGenParams rsa = {1024, {const_cast<unsigned char*>(exponent), 3}};
    const kit::DSAParamGenParams dsa = {1024};
    // The algorithm to sign with and the two encodings for a key type. The signature field also
    // decides how the generator is set up.
    struct Row {
        const char* name;
        kit::AI signature;
        kit::KI publicInfo, privateInfo;
    };
    for (const Row& row : {Row{"RSA", kit::AI::SHA1WithRSAEncryption, kit::KI::RSAPublicBER,
                               kit::KI::PKCS_RSAPrivateBER},
                           Row{"DSA", kit::AI::DSAWithSHA1, kit::KI::DSAPublicBER, kit::KI::DSAPrivateBER}}) {
        // For RSA the generator is complete at once. For DSA it starts blank, because
        // generateParameters below fills it.
        BSAFEUtility::Algorithm generator = row.signature == kit::AI::DSAWithSHA1
                                                ? BSAFEUtility::Algorithm()
                                                : BSAFEUtility::Algorithm(kit::AI::RSAKeyGen, &rsa);
        if (row.signature == kit::AI::DSAWithSHA1) {
            const BSAFEUtility::Algorithm parameters(kit::AI::DSAParamGen, &dsa);
            BSAFEUtility::generateInit(parameters.obj(), BSAFEUtility::KEYGEN_CHOOSER);
            BSAFEUtility::generateParameters(parameters.obj(), generator.obj(), kitrunner::random().obj());
        }
        // Needed for both key types. The earlier init in the DSA branch was for the parameter
        // algorithm, not for this generator.
        BSAFEUtility::generateInit(generator.obj(), BSAFEUtility::KEYGEN_CHOOSER);
        BSAFEUtility::Key publicKey, privateKey;
        BSAFEUtility::generateKeypair(generator.obj(), publicKey.obj(), privateKey.obj(),
                                      kitrunner::random().obj());
        const void* info = nullptr;
        BSAFEUtility::getKeyInfo(&info, publicKey.obj(), row.publicInfo);
        const auto* spki = static_cast<const kit::Item*>(info);
        // Copies the encoded key out of the item, using the length it carries, so that it can be
        // written to a file.
        const Bytes publicDER(spki->data, spki->data + spki->len);

        const Bytes data = bytesOf("signed by a generated key");
        const Bytes signature = kitrunner::sign(row.signature, privateKey, data);
        if (row.signature == kit::AI::DSAWithSHA1) {
            EXPECT_LE(signature.size(), 48u);
        }
        const std::string pub = scratch.file(std::string(row.name) + ".der");
        const std::string sig = scratch.file(std::string(row.name) + ".sig");
        writeFile(pub, publicDER);
        writeFile(sig, signature);
        // One command serves both rows: openssl takes RSA or DSA from the key file, and both
        // signatures are over SHA-1.
        const CommandResult check = runCommand(
            openssl({"dgst", "-sha1", "-keyform", "DER", "-verify", pub, "-signature", sig}), data);
        EXPECT_EQ(check.status, 0) << row.name << ": " << std::string(check.out.begin(), check.out.end());
    }
}

// Derives a DES key and IV with OpenSSL and returns the key, leaving the IV in the last argument.
// The salt must have 8 bytes, as EVP_BytesToKey reads that many without being told a length. The
// value it returns is the key length, 8 for DES.
Bytes evpBytesToKey(const EVP_MD* md, const Bytes& password, const Bytes& salt, int count, Bytes& iv)
{
    Bytes key(8);
    // Gives the vector its 8 bytes before its storage is handed over to be written.
    iv.assign(8, 0);
    EXPECT_EQ(EVP_BytesToKey(EVP_des_cbc(), md, salt.data(), password.data(),
                             static_cast<int>(password.size()), count, key.data(), iv.data()),
              8);
    return key;
}

// Takes its argument by value and returns an ordinary byte vector, so the caller's key stays as it
// was for the comparison.
Bytes withParity(Bytes key)
{
    const SecretBytes k = SecretKeyDerivation::desKeyWithParity({key.data(), key.size()});
    return Bytes(k.begin(), k.end());
}

// EVP_BytesToKey agrees with PBKDF1 as long as the key and IV fit into one digest. Here they need
// 8 + 8 = 16 bytes, and MD5 gives 16 and SHA-1 gives 20.
TEST(OpenSSLCrossCheck, PBKDF1MatchesOpenssl)
{
    const Bytes password = bytesOf("database password");
    const Bytes salt = fromHex("0123456789abcdef");
    const struct {
        kit::AI digest;
        const EVP_MD* md;
        const char* name;
    } rows[] = {{kit::AI::MD5, EVP_md5(), "md5"}, {kit::AI::SHA1, EVP_sha1(), "sha1"}};
    for (const auto& row : rows) {
        // Count 1 hashes password and salt once, count 2 is the first to hash a digest again, and
        // the others repeat that step.
        for (unsigned count : {1u, 2u, 5u, 1000u}) {
            const auto ours = SecretKeyDerivation::pbkdf1(SecretKeyDerivation::kitHash(row.digest),
                                                          {password.data(), password.size()},
                                                          {salt.data(), salt.size()}, count, 8, 8);
            Bytes iv;
            const Bytes key = evpBytesToKey(row.md, password, salt, static_cast<int>(count), iv);
            EXPECT_EQ(toHex(ours.key.data(), 8), toHex(key)) << row.name << " " << count;
            EXPECT_EQ(toHex(ours.iv.data(), 8), toHex(iv)) << row.name << " " << count;
        }
        // The command's own derivation runs one round.
        const CommandResult printed = runCommand(openssl({"enc", "-des-cbc", "-md", row.name, "-S",
                                                          toHex(salt), "-pass", "pass:database password",
                                                          "-P"}));
        ASSERT_EQ(printed.status, 0);
        const std::string text(printed.out.begin(), printed.out.end());
        const auto ours = SecretKeyDerivation::pbkdf1(SecretKeyDerivation::kitHash(row.digest),
                                                      {password.data(), password.size()},
                                                      {salt.data(), salt.size()}, 1, 8, 8);
        std::string upperKey = toHex(ours.key.data(), 8), upperIV = toHex(ours.iv.data(), 8);
        // The openssl command prints hexadecimal digits in upper case, while toHex gives lower
        // case.
        for (auto* s : {&upperKey, &upperIV})
            for (char& ch : *s)
                ch = static_cast<char>(toupper(ch));
        EXPECT_NE(text.find("key=" + upperKey), std::string::npos) << text;
        EXPECT_NE(text.find("iv =" + upperIV), std::string::npos) << text;
        // Setting odd parity changes only the low bit of each byte.
        const Bytes parity = withParity(Bytes(ours.key.begin(), ours.key.end()));
        for (size_t i = 0; i < 8; ++i) {
            // The mask drops the low bit of the difference, so a change in any of the upper seven
            // bits fails.
            EXPECT_EQ((parity[i] ^ ours.key[i]) & 0xFE, 0);
            // Odd parity means an odd number of set bits: 0x03 has two and would become 0x02,
            // while 0x07 has three and stays.
            EXPECT_EQ(__builtin_popcount(parity[i]) % 2, 1);
        }
    }
}

// MD2 is checked against a Python script that derives all 16 bytes in one go. The first 8 are the
// key and the last 8 the IV, so the kit's two parts are joined before the comparison.
TEST(OpenSSLCrossCheck, PBKDF1WithMD2MatchesPycryptodome)
{
    const std::string script =
        "import sys\n"
        "from Cryptodome.Hash import MD2\n"
        "from Cryptodome.Protocol.KDF import PBKDF1\n"
        "pw, salt, count = sys.argv[1].encode(), bytes.fromhex(sys.argv[2]), int(sys.argv[3])\n"
        "sys.stdout.write(PBKDF1(pw, salt, 16, count, MD2).hex())\n";
    const Bytes password = bytesOf("pass");
    const Bytes salt = fromHex("a1b2c3d4e5f60718");
    // The count is passed to both sides, once as text for the script and once as a number.
    for (unsigned count : {1u, 5u, 100u}) {
        const CommandResult theirs = runCommand(
            {TRV_DEBIAN_PYTHON, "-s", "-c", script, "pass", toHex(salt), std::to_string(count)});
        ASSERT_EQ(theirs.status, 0);
        const auto ours = SecretKeyDerivation::pbkdf1(SecretKeyDerivation::kitHash(kit::AI::MD2),
                                                      {password.data(), password.size()},
                                                      {salt.data(), salt.size()}, count, 8, 8);
        EXPECT_EQ(toHex(ours.key.data(), 8) + toHex(ours.iv.data(), 8),
                  std::string(theirs.out.begin(), theirs.out.end())) << count;
    }
}

} // namespace
