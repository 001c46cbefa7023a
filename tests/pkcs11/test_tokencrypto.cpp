// Signatures, encryption and decryption with keys that stay on a SoftHSM2
// token, checked by openssl with the token's public key; the path that
// hashes in software, through the fake library hiding SoftHSM2's
// hash-and-sign mechanisms; and the token's answers where the fake makes
// them up.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11client.h"
#include "pkcs11kryalgorithmfactory.h"
#include "pkcs11krydecryptionalgorithm.h"
#include "pkcs11kryencryptionalgorithm.h"
#include "pkcs11krysignaturealgorithm.h"
#include "pkcs11test.h"
#include "trverrorcodes.h"
#include "trvkryutility.h"
#include "trvlibrarymanager.h"
#include "trvpkcs11asnkeyrecord.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace pkcs11test;

namespace {

const char kKeyLabel[] = "key1";

// A SoftHSM2 token with a key pair made by pkcs11-tool, logged in, through
// the library at path (SoftHSM2 itself, or the fake in front of it).
class TokenKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hsm.initToken("alpha");
        id = hsm.keyPair(kKeyLabel);
        publicKey = hsm.publicKey(kKeyLabel);
    }

    // Whatever was open goes first: a client of the fake in front of
    // SoftHSM2 must not outlive SoftHSM2's own client, which finalises it.
    void open(const std::string& path = trvtest::SoftHSM2::kModule)
    {
        close();
        manager = connect(path);
        slot = tokenSlot(*manager);
        slot->login(pin(trvtest::SoftHSM2::kUserPin));
        factory.reset(slot->getTRVKRYAlgorithmFactory());
    }

    void close()
    {
        factory.reset();
        slot.reset();
        manager.reset();
    }

    TRVKRYKey privateKey()
    {
        asn_UTF8String label;
        setText(label, kKeyLabel);
        std::unique_ptr<TRVKeyItem> item(slot->getItem(TRVSlotManager::KeyUniqueIndex(), label));
        EXPECT_NE(item, nullptr);
        return item != nullptr ? item->getKey() : TRVKRYKey();
    }

    // What openssl says of the signature with the token's public key.
    bool opensslVerifies(const char* digest, const Bytes& data, const Bytes& signature)
    {
        const std::string key = hsm.dir().file("verify.pub.der");
        writeFile(key, publicKey);
        writeFile(hsm.dir().file("verify.data"), data);
        writeFile(hsm.dir().file("verify.sig"), signature);
        return run({"openssl", "dgst", digest, "-verify", key, "-keyform", "DER", "-signature",
                    hsm.dir().file("verify.sig"), hsm.dir().file("verify.data")}) == 0;
    }

    // The openssl pkeyutl operation with the token's public key.
    Bytes pkeyutl(const char* operation, const Bytes& input)
    {
        const std::string key = hsm.dir().file("pkeyutl.pub.der");
        writeFile(key, publicKey);
        writeFile(hsm.dir().file("pkeyutl.in"), input);
        const std::string out = hsm.dir().file("pkeyutl.out");
        EXPECT_EQ(run({"openssl", "pkeyutl", operation, "-pubin", "-keyform", "DER", "-inkey", key, "-in",
                       hsm.dir().file("pkeyutl.in"), "-out", out}),
                  0);
        return readFile(out);
    }

    trvtest::SoftHSM2 hsm;
    std::string id;
    Bytes publicKey;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
    std::unique_ptr<TRVKRYAlgorithmFactory> factory;
};

typedef TRVKRYSignatureAlgorithm* (TRVKRYAlgorithmFactory::*SignatureMaker)(const TRVKRYKey&) const;

const struct SignatureCase {
    const char* name;
    SignatureMaker make;
    const char* digest;
    CK_MECHANISM_TYPE combined;
} kSignatures[] = {
    {"MD5 with RSA", &TRVKRYAlgorithmFactory::make_MD5WithRSA_SignatureAlgorithm, "-md5", CKM_MD5_RSA_PKCS},
    {"SHA-1 with RSA", &TRVKRYAlgorithmFactory::make_SHA1WithRSA_SignatureAlgorithm, "-sha1", CKM_SHA1_RSA_PKCS},
};

const Bytes kData = {'a', 'b', 'c'};

Bytes signOnce(const TRVKRYAlgorithmFactory& factory, SignatureMaker make, const TRVKRYKey& key, const Bytes& data)
{
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer((factory.*make)(key));
    return bytesOf(signer->signData(r_buffer_t(data.data(), data.size())));
}

Bytes signInParts(const TRVKRYAlgorithmFactory& factory, SignatureMaker make, const TRVKRYKey& key, const Bytes& data)
{
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer((factory.*make)(key));
    signer->signDataInit();
    for (const unsigned char byte : data)
        signer->signDataUpdate(r_buffer_t(&byte, 1));
    return bytesOf(signer->signDataFinal());
}

// The token hashes and signs in one mechanism; with that mechanism hidden
// the data is hashed here and its DigestInfo signed with CKM_RSA_PKCS.
// Both give the signature openssl verifies, byte for byte the same, in one
// shot and in parts.
TEST_F(TokenKeyTest, SignaturesVerifyWithOpensslWhoeverHashes)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    for (const SignatureCase& c : kSignatures) {
        SCOPED_TRACE(c.name);
        open();
        const Bytes combined = signOnce(*factory, c.make, privateKey(), kData);
        EXPECT_TRUE(opensslVerifies(c.digest, kData, combined));
        EXPECT_EQ(signInParts(*factory, c.make, privateKey(), kData), combined);

        fake.reset();
        fake->forwardTo = trvtest::SoftHSM2::kModule;
        fake->hidden = {c.combined};
        open(fake.path());
        EXPECT_EQ(signOnce(*factory, c.make, privateKey(), kData), combined);
        EXPECT_EQ(signInParts(*factory, c.make, privateKey(), kData), combined);
        EXPECT_EQ(fake->calls["C_SignUpdate"], 0);
        EXPECT_EQ(fake->calls["C_SignInit"], 2);
        close();
    }
}

// A private-key encryption (the SSL 3.0/TLS handshake's 36 bytes, or any
// other length) becomes a C_Sign whose block openssl recovers with the
// public key; what openssl encrypts with the public key decrypts on the
// token.
TEST_F(TokenKeyTest, PrivateKeyOperationsMeetOpensslsPublicOnes)
{
    open();
    std::unique_ptr<TRVKRYEncryptionAlgorithm> encryption(factory->make_RSAPKCS_EncryptionAlgorithm(privateKey()));
    for (const Bytes& data : {Bytes(36, 0x36), Bytes(20, 0x14)}) {
        const Bytes block = bytesOf(encryption->encryptData(r_buffer_t(data.data(), data.size())));
        EXPECT_EQ(block.size(), 128u);
        EXPECT_EQ(pkeyutl("-verifyrecover", block), data);
    }
    EXPECT_EQ(encryption->getKeyRecoveryBlock(), nullptr);

    const Bytes secret = {'p', 'r', 'e', '-', 'm', 'a', 's', 't', 'e', 'r'};
    std::unique_ptr<TRVKRYDecryptionAlgorithm> decryption(
        factory->make_RSAPKCS_DecryptionAlgorithm(privateKey(), nullptr));
    const Bytes encrypted = pkeyutl("-encrypt", secret);
    EXPECT_EQ(bytesOf(decryption->decryptData(r_buffer_t(encrypted.data(), encrypted.size()))), secret);
    // A block that is no PKCS #1 encryption fails on the token, and the
    // slot decrypts again afterwards.
    const Bytes junk(128, 0x01);
    EXPECT_EQ(raisedBy([&] { decryption->decryptData(r_buffer_t(junk.data(), junk.size())); }).code,
              TRVPKCS11_ERR_DECRYPTION_FAILED);
    EXPECT_EQ(bytesOf(decryption->decryptData(r_buffer_t(encrypted.data(), encrypted.size()))), secret);
}

// The token's verdicts on signatures that pkcs11-tool made: valid, wrong
// and of the wrong length are answers, not failures.
TEST_F(TokenKeyTest, VerdictsOfTheTokenAreReturned)
{
    const std::string data = hsm.dir().file("signed.data");
    const std::string signature = hsm.dir().file("signed.sig");
    writeFile(data, kData);
    hsm.tool({"--login", "--pin", trvtest::SoftHSM2::kUserPin, "--sign", "-m", "SHA1-RSA-PKCS", "--id", id, "-i",
              data, "-o", signature});
    const Bytes good = readFile(signature);
    ASSERT_EQ(good.size(), 128u);
    Bytes wrong = good;
    wrong[10] ^= 1;
    const Bytes shorter(good.begin(), good.end() - 1);
    open();
    PKCS11AttributeTemplate search;
    search.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_PUBLIC_KEY));
    search.addAttribute(CKA_ID, bufferOf(fromHex(id)));
    PKCS11HandleList keys;
    slot->getClient()->findObjects(slot->getSessionHandle(), search, keys);
    ASSERT_EQ(keys.size(), 1u);
    const struct {
        const Bytes& signature;
        CK_RV verdict;
    } cases[] = {{good, CKR_OK}, {wrong, CKR_SIGNATURE_INVALID}, {shorter, CKR_SIGNATURE_LEN_RANGE}};
    for (const auto& c : cases) {
        CK_MECHANISM mechanism = {CKM_SHA1_RSA_PKCS, nullptr, 0};
        slot->getClient()->verifyInit(slot->getSessionHandle(), &mechanism, keys[0]);
        EXPECT_EQ(slot->getClient()->verify(slot->getSessionHandle(), bufferOf(kData), bufferOf(c.signature)),
                  c.verdict);
    }
}

// Whatever fails in a one-shot operation, before its init or after it, the
// slot's one session is left free: the next operation succeeds.
TEST_F(TokenKeyTest, FailedOperationsLeaveTheSlotUsable)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    const struct {
        const char* name;
        CK_MECHANISM_TYPE hidden;
        const char* function;
        std::deque<CK_RV> answers;
        int code;
    } cases[] = {
        {"output refused after its length", 0, "C_Sign", {CKR_OK, CKR_BUFFER_TOO_SMALL}, TRVPKCS11_ERR_SIGNATURE_FAILED},
        {"length refused", 0, "C_Sign", {CKR_BUFFER_TOO_SMALL}, TRVPKCS11_ERR_SIGNATURE_FAILED},
        {"hashed here, output refused", CKM_SHA1_RSA_PKCS, "C_Sign", {CKR_OK, CKR_BUFFER_TOO_SMALL},
         TRVPKCS11_ERR_SIGNATURE_FAILED},
        {"key lookup fails", CKM_SHA1_RSA_PKCS, "C_FindObjectsInit", {CKR_DEVICE_ERROR},
         TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
        {"init refused", 0, "C_SignInit", {CKR_DEVICE_ERROR}, TRVPKCS11_ERR_SIGNATURE_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        close();
        fake.reset();
        fake->forwardTo = trvtest::SoftHSM2::kModule;
        fake->hidden = {c.hidden};
        open(fake.path());
        const TRVKRYKey key = privateKey();
        std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory->make_SHA1WithRSA_SignatureAlgorithm(key));
        fake->answers[c.function] = c.answers;
        EXPECT_EQ(raisedBy([&] { signer->signData(r_buffer_t(kData.data(), kData.size())); }).code, c.code);
        const Bytes signature = bytesOf(signer->signData(r_buffer_t(kData.data(), kData.size())));
        EXPECT_TRUE(opensslVerifies("-sha1", kData, signature));
    }
    close();
}

// A software provider that offers nothing.
class NothingOffered : public TRVKRYAlgorithmFactory {
public:
    TRVKRYAlgorithmFactory* duplicate() const override { return new NothingOffered; }
};

// NothingOffered stands in for the software provider in the plug-in
// registry while this lives.
class DecliningSoftware {
public:
    DecliningSoftware() : real_(TRVLibraryManager::loadLibrary("krysoftware", "trvsoft.dll"))
    {
        TRVLibraryManager::removeLibEntries(real_);
        TRVLibraryManager::addLibEntry("krysoftware", offerNothing);
    }
    ~DecliningSoftware()
    {
        TRVLibraryManager::removeLibEntries(offerNothing);
        TRVLibraryManager::addLibEntry("krysoftware", real_);
    }
    DecliningSoftware(const DecliningSoftware&) = delete;
    DecliningSoftware& operator=(const DecliningSoftware&) = delete;

private:
    static void* offerNothing(void*)
    {
        static NothingOffered factory;
        return &factory;
    }

    TRVLibraryFunction real_;
};

// The software digest of a signature that the token cannot hash fails
// before C_SignInit: nothing is left active on the slot's session, and the
// token signs at once afterwards.
TEST_F(TokenKeyTest, SoftwareDigestFailureLeavesTheSlotUsable)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    fake->forwardTo = trvtest::SoftHSM2::kModule;
    fake->hidden = {CKM_SHA1_RSA_PKCS};
    open(fake.path());
    std::unique_ptr<TRVKRYSignatureAlgorithm> hashedHere(factory->make_SHA1WithRSA_SignatureAlgorithm(privateKey()));
    std::unique_ptr<TRVKRYSignatureAlgorithm> hashedThere(factory->make_MD5WithRSA_SignatureAlgorithm(privateKey()));
    const r_buffer_t data(kData.data(), kData.size());
    {
        const DecliningSoftware none;
        EXPECT_EQ(raisedBy([&] { hashedHere->signData(data); }).code, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
        EXPECT_EQ(raisedBy([&] { hashedHere->signDataInit(); }).code, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
        EXPECT_EQ(fake->calls["C_SignInit"], 0);
        EXPECT_TRUE(opensslVerifies("-md5", kData, bytesOf(hashedThere->signData(data))));
    }
    EXPECT_TRUE(opensslVerifies("-sha1", kData, bytesOf(hashedHere->signData(data))));
    close();
}

// A key of another token is refused by every maker that takes a key.
TEST_F(TokenKeyTest, KeysOfAnotherTokenAreRefused)
{
    hsm.initToken("beta");
    hsm.keyPair("other");
    manager = connect(trvtest::SoftHSM2::kModule);
    std::unique_ptr<SlotManager> slots[2];
    std::vector<unsigned long> ids;
    manager->getSlotList(ids);
    for (const unsigned long s : ids) {
        CK_TOKEN_INFO info;
        manager->getClient()->getTokenInfo(s, info);
        const std::string label(reinterpret_cast<const char*>(info.label), 5);
        if (label == "alpha" || label == "beta ")
            slots[label == "beta " ? 1 : 0].reset(static_cast<SlotManager*>(manager->getSlotManager(s, 0)));
    }
    ASSERT_TRUE(slots[0] != nullptr && slots[1] != nullptr);
    slots[1]->login(pin(trvtest::SoftHSM2::kUserPin));
    factory.reset(slots[0]->getTRVKRYAlgorithmFactory());
    asn_UTF8String label;
    setText(label, "other");
    std::unique_ptr<TRVKeyItem> item(slots[1]->getItem(TRVSlotManager::KeyUniqueIndex(), label));
    ASSERT_NE(item, nullptr);
    const TRVKRYKey key = item->getKey();
    const std::function<void()> makers[] = {
        [&] { delete factory->make_MD5WithRSA_SignatureAlgorithm(key); },
        [&] { delete factory->make_SHA1WithRSA_SignatureAlgorithm(key); },
        [&] { delete factory->make_RSAPKCS_EncryptionAlgorithm(key); },
        [&] { delete factory->make_RSAPKCS_DecryptionAlgorithm(key, nullptr); },
    };
    for (const auto& make : makers) {
        const Raised refused = raisedBy(make);
        EXPECT_EQ(refused.code, TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH);
        EXPECT_EQ(refused.message, "Token Label invalid.  Token may have been removed.");
    }
}

// Token keys the fake library holds: key record "fake" (blank-padded), and
// whatever mechanisms and objects a case gives it.
class FakeTokenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.loaded());
        fake->objectCount = 1;
        manager = connect(fake.path());
        slot = tokenSlot(*manager);
        factory.reset(slot->getTRVKRYAlgorithmFactory());
    }

    static TRVKRYKey tokenKey(TRVKRYKey::Type type, const Bytes& id = {0x01, 0x02})
    {
        const TRVString label((std::string("fake") + std::string(28, ' ')).c_str());
        const TRVPKCS11ASNKeyRecord record(label, bufferOf(id));
        const TRVBuffer blob = record.getBuffer();
        return TRVKRYKey(type, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11, blob.get());
    }

    trvtest::FakeCryptoki fake;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
    std::unique_ptr<TRVKRYAlgorithmFactory> factory;
};

// Any length, on a token whose RSA mechanisms may sign: C_Sign with
// CKM_RSA_PKCS.  A token that cannot sign with RSA: C_Encrypt.
TEST_F(FakeTokenTest, PrivateKeyEncryptionOnASigningTokenIsASignature)
{
    const CK_MECHANISM_INFO signs = {512, 4096, CKF_SIGN | CKF_ENCRYPT};
    const CK_MECHANISM_INFO encrypts = {512, 4096, CKF_ENCRYPT};
    const struct {
        size_t length;
        CK_MECHANISM_INFO rsa;
        const char* called;
    } cases[] = {
        {36, signs, "C_Sign"}, {35, signs, "C_Sign"}, {37, signs, "C_Sign"}, {36, encrypts, "C_Encrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes to " + c.called);
        fake->calls.clear();
        fake->inputs.clear();
        fake->mechanisms = {{CKM_RSA_X_509, c.rsa}, {CKM_RSA_PKCS, encrypts}};
        std::unique_ptr<TRVKRYEncryptionAlgorithm> encryption(
            factory->make_RSAPKCS_EncryptionAlgorithm(tokenKey(TRVKRYKey::TYPE_PRIVATE)));
        const Bytes data(c.length, 0x24);
        EXPECT_EQ(bytesOf(encryption->encryptData(r_buffer_t(data.data(), data.size()))), Bytes(128, 0x5A));
        EXPECT_EQ(fake->inputs[c.called], data);
        EXPECT_EQ(fake->calls["C_Sign"] + fake->calls["C_Encrypt"], 2);
        const std::string init = std::string(c.called) + "Init";
        EXPECT_EQ(fake->initMechanisms[init], static_cast<CK_MECHANISM_TYPE>(CKM_RSA_PKCS));
    }
}

// Keys are checked at construction (token label, identifier) and looked
// up at every init (type, object).
TEST_F(FakeTokenTest, TokenKeysThatCannotBeUsed)
{
    const struct {
        const char* name;
        TRVKRYKey key;
        CK_ULONG objects;
        bool made;
        int code;
        const char* message;
    } cases[] = {
        {"secret key", tokenKey(TRVKRYKey::TYPE_SECRET), 1, true, TRVPKCS11_ERR_INVALID_KEY,
         "Only private or public key types are supported."},
        {"object gone", tokenKey(TRVKRYKey::TYPE_PRIVATE), 0, true, TRVPKCS11_ERR_INVALID_OBJECTID,
         "Key Id was not found.  Token may have been removed."},
        {"no identifier", tokenKey(TRVKRYKey::TYPE_PRIVATE, {}), 1, false, TRVPKCS11_ERR_INVALID_OBJECTID,
         "Key Id was not found.  Token may have been removed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->objectCount = c.objects;
        std::unique_ptr<TRVKRYSignatureAlgorithm> signer;
        const Raised making = raisedBy([&] { signer.reset(factory->make_MD5WithRSA_SignatureAlgorithm(c.key)); });
        EXPECT_EQ(signer != nullptr, c.made);
        const Raised signing = c.made ? raisedBy([&] { signer->signDataInit(); }) : making;
        EXPECT_EQ(signing.code, c.code);
        EXPECT_EQ(signing.message, c.message);
        EXPECT_EQ(fake->calls["C_SignInit"], 0);
    }
}

}  // namespace
