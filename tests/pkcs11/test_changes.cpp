// Certificates stored beside a key generated on SoftHSM2, the uniqueness
// rules, updates and deletes, as pkcs11-tool sees the token afterwards.
// The slot goes through the fake library in front of SoftHSM2, which counts
// the calls and fails those a case asks for.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "trverrorcodes.h"
#include "trvasnutility.h"
#include "trvpkcs11asnkeyrecord.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

using namespace pkcs11test;

namespace {

std::string hexOf(const TRVBuffer& buffer)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < buffer.getLength(); ++i) {
        hex += digits[buffer.getValue()[i] >> 4];
        hex += digits[buffer.getValue()[i] & 15];
    }
    return hex;
}

asn_UTF8String text(const std::string& value)
{
    asn_UTF8String label;
    setText(label, value);
    return label;
}

TRVCertItem certItem(const Bytes& der, const std::string& label)
{
    return TRVCertItem(bufferOf(der), text(label));
}

class ChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.loaded());
        hsm.initToken("alpha");
        fake->forwardTo = trvtest::SoftHSM2::kModule;
        manager = connect(fake.path());
        slot = tokenSlot(*manager, 1);
        slot->login(pin(trvtest::SoftHSM2::kUserPin));
        key.reset(slot->generateRSAKeyPair(1024));
        ASSERT_NE(key, nullptr);
        id = hexOf(TRVPKCS11ASNKeyRecord(key->getKey().getKeyBlob()).getObjectId());
        cert = hsm.issue(id, "/CN=mine", "4242");
    }

    // "Certificate Object" with its label and ID, as pkcs11-tool lists them.
    std::vector<std::string> listed(const char* kind)
    {
        std::istringstream listing(hsm.tool({"--login", "--pin", trvtest::SoftHSM2::kUserPin, "--list-objects"}));
        std::vector<std::string> objects;
        std::string line;
        bool inKind = false;
        while (std::getline(listing, line)) {
            if (line.compare(0, 2, "  ") != 0) {
                inKind = line.compare(0, std::strlen(kind), kind) == 0;
                if (inKind)
                    objects.push_back("");
            } else if (inKind && (line.find("label:") != std::string::npos || line.find("ID:") != std::string::npos)) {
                objects.back() += line.substr(line.find(':') + 1);
            }
        }
        return objects;
    }

    // The token as it stands, objects that the tools wrote meanwhile among
    // them.
    void reconnect()
    {
        slot.reset();
        manager = connect(fake.path());
        slot = tokenSlot(*manager, 1);
        slot->login(pin(trvtest::SoftHSM2::kUserPin));
    }

    unsigned int certificateCount()
    {
        return slot->getItemCount(TRVSlotManager::CERT_ALL, none);
    }

    trvtest::SoftHSM2 hsm;
    trvtest::FakeCryptoki fake;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
    std::unique_ptr<TRVKeyItem> key;
    std::string id;
    Bytes cert;
    const asn_UTF8String none;
};

// The certificate gets the SHA-1 of its modulus as CKA_ID, which is the
// generated pair's: the store pairs them, and pkcs11-tool shows the id.
TEST_F(ChangesTest, CertificateIssuedForAGeneratedKeyPairsWithIt)
{
    EXPECT_TRUE(slot->insertItem(certItem(cert, "mine")));
    std::unique_ptr<TRVKeyCertItemContainer> pairs(slot->getItems(TRVSlotManager::KEY_CERT_ALL, none));
    ASSERT_EQ(pairs->size(), 1u);
    EXPECT_EQ(bytesOf((*pairs)[0]->getCertificateDER()), cert);
    EXPECT_EQ(hexOf(TRVPKCS11ASNKeyRecord((*pairs)[0]->getKey().getKeyBlob()).getObjectId()), id);
    asn_UTF8String label;
    EXPECT_EQ(labelOf((*pairs)[0]->getLabel(label)), "mine");
    const std::vector<std::string> certificates = listed("Certificate Object");
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_NE(certificates[0].find("mine"), std::string::npos);
    EXPECT_NE(certificates[0].find(id), std::string::npos);
}

// The rules in their order: label, signature, TBSCertificate, issuer and
// serial number; nothing is written for a refused certificate.
TEST_F(ChangesTest, DuplicatesAreRefusedRuleByRule)
{
    ASSERT_TRUE(slot->insertItem(certItem(cert, "mine")));
    Bytes resigned = cert;
    resigned.back() ^= 0x01;
    const Bytes sameSerial = hsm.issue(id, "/CN=other", "4242");
    const struct {
        const char* name;
        const Bytes& der;
        const char* label;
        int code;
    } cases[] = {
        {"same certificate and label", cert, "mine", TRVPKCS11_ERR_DUP_UNIQUE_INDEX_LABEL},
        {"other certificate, same label", sameSerial, "mine", TRVPKCS11_ERR_DUP_UNIQUE_INDEX_LABEL},
        {"same certificate, new label", cert, "again", TRVPKCS11_ERR_DUP_UNIQUE_INDEX_SIGNATURE},
        {"same body, other signature", resigned, "resigned", TRVPKCS11_ERR_DUP_UNIQUE_INDEX_UNSIGNED_CERTIFICATE},
        {"same issuer and serial number", sameSerial, "other", TRVPKCS11_ERR_DUP_UNIQUE_INDEX_ISSUER_AND_SERIAL_NUMBER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Raised refused = raisedBy([&] { slot->insertItem(certItem(c.der, c.label)); });
        EXPECT_EQ(refused.code, c.code);
        EXPECT_EQ(refused.message, "");
    }
    EXPECT_EQ(fake->calls["C_CreateObject"], 1);
    EXPECT_EQ(certificateCount(), 1u);
}

TEST_F(ChangesTest, UpdatesOfKeysCertificatesAndPairs)
{
    // A key: only a new label is written.
    const TRVKeyItem renamed(key->getKey(), text("renamed"));
    EXPECT_FALSE(slot->updateItem(*key, *key));
    EXPECT_EQ(fake->calls["C_SetAttributeValue"], 2);  // the identifiers of the new pair
    EXPECT_TRUE(slot->updateItem(*key, renamed));
    EXPECT_NE(listed("Private Key Object")[0].find("renamed"), std::string::npos);
    TRVKRYKey publicKey = key->getKey();
    publicKey.setType(TRVKRYKey::TYPE_PUBLIC);
    fake->calls.clear();
    const Raised mixed = raisedBy([&] { slot->updateItem(renamed, TRVKeyItem(publicKey, text("renamed"))); });
    EXPECT_EQ(mixed.code, TRV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(mixed.message, "The old and new key types must be the same");
    EXPECT_EQ(fake->calls["C_FindObjectsInit"], 0);

    // A certificate: the new one is stored before the old one goes.
    ASSERT_TRUE(slot->insertItem(certItem(cert, "mine")));
    const Bytes second = hsm.issue(id, "/CN=second");
    fake->answers["C_DestroyObject"] = {CKR_DEVICE_ERROR};
    EXPECT_EQ(raisedBy([&] { slot->updateItem(certItem(cert, "mine"), certItem(second, "second")); }).code,
              TRVPKCS11_ERR_OBJECTFUNCTION_FAILED);
    EXPECT_EQ(certificateCount(), 2u);
    slot->deleteItem(certItem(second, "second"));
    EXPECT_TRUE(slot->updateItem(certItem(cert, "mine"), certItem(second, "second")));
    EXPECT_FALSE(slot->updateItem(certItem(cert, "mine"), certItem(second, "second")));
    std::unique_ptr<TRVCertItemContainer> certificates(slot->getItems(TRVSlotManager::CERT_ALL, none));
    ASSERT_EQ(certificates->size(), 1u);
    EXPECT_EQ(bytesOf((*certificates)[0]->getCertificateDER()), second);

    // A pair: its certificate replaced, the private key relabelled.
    std::unique_ptr<TRVKeyCertItem> pair(slot->getItem(TRVSlotManager::KEY_CERT_LABEL, text("second")));
    ASSERT_NE(pair, nullptr);
    const Bytes third = hsm.issue(id, "/CN=third");
    EXPECT_TRUE(slot->updateItem(*pair, TRVKeyCertItem(pair->getKeyItem(), certItem(third, "third"))));
    pair.reset(slot->getItem(TRVSlotManager::KEY_CERT_LABEL, text("third")));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(bytesOf(pair->getCertificateDER()), third);
    EXPECT_EQ(certificateCount(), 1u);
    EXPECT_NE(listed("Private Key Object")[0].find("third"), std::string::npos);
}

TEST_F(ChangesTest, DeletesByItem)
{
    ASSERT_TRUE(slot->insertItem(certItem(cert, "mine")));
    EXPECT_FALSE(slot->deleteItem(certItem(cert, "other")));
    std::unique_ptr<TRVKeyCertItem> pair(slot->getItem(TRVSlotManager::KEY_CERT_LABEL, text("mine")));
    ASSERT_NE(pair, nullptr);

    // Token keys of another token, or without an identifier, select nothing.
    const TRVKRYKey own = key->getKey();
    const TRVPKCS11ASNKeyRecord record(own.getKeyBlob());
    const struct {
        const char* name;
        TRVPKCS11ASNKeyRecord changed;
        bool inPair;  // refused as the key of a pair too
        int code;
        const char* message;
    } refused[] = {
        {"other token", TRVPKCS11ASNKeyRecord(TRVString("beta"), record.getObjectId()), false,
         TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH, "Token Label invalid.  Token may have been removed."},
        {"no identifier", TRVPKCS11ASNKeyRecord(slot->getLabel(), TRVBuffer()), true, TRVPKCS11_ERR_INVALID_OBJECTID,
         "Key Id was not found.  Token may have been removed."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TRVKRYKey other = own;
        other.setKeyBlob(c.changed.getBuffer());
        const Raised o = raisedBy([&] { slot->deleteItem(TRVKeyItem(other, text("x"))); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.message, c.message);
        if (c.inPair) {
            EXPECT_EQ(raisedBy([&] { slot->deleteItem(TRVKeyCertItem(other, bufferOf(cert), text("x"))); }).code,
                      c.code);
        }
    }
    EXPECT_EQ(fake->calls["C_DestroyObject"], 0);

    // A pair goes with its private key; the public key stays.
    EXPECT_TRUE(slot->deleteItem(*pair));
    EXPECT_FALSE(slot->deleteItem(*pair));
    EXPECT_EQ(certificateCount(), 0u);
    EXPECT_TRUE(listed("Private Key Object").empty());
    EXPECT_EQ(listed("Public Key Object").size(), 1u);
}

// Deletes by index: unique ones destroy the first match, multi ones every
// match; certificates without a key stay with KEY_CERT_ALL.
TEST_F(ChangesTest, DeletesByIndex)
{
    ASSERT_TRUE(slot->insertItem(certItem(cert, "mine")));
    const std::string loose = hsm.keyPair("loose");
    const Bytes stranger = hsm.selfSigned("stranger", "", "/CN=stranger");
    hsm.writeCertificate(hsm.issue(loose, "/CN=unpaired"), "unpaired", "");
    reconnect();
    EXPECT_EQ(certificateCount(), 3u);

    const std::pair<int32_t, int32_t> pairs = slot->deleteItems(TRVSlotManager::KEY_CERT_ALL, none);
    EXPECT_EQ(pairs, std::make_pair(0, 1));
    EXPECT_EQ(certificateCount(), 2u);
    x509_certificate strangerCertificate;
    TRVASNUtility::setDEREncoding(r_buffer_t(stranger.data(), stranger.size()), strangerCertificate);
    EXPECT_FALSE(slot->deleteItem(TRVSlotManager::CERT_LABEL, text("mine")));
    EXPECT_TRUE(slot->deleteItem(TRVSlotManager::CERT_SIGNATURE, strangerCertificate.signature));
    EXPECT_EQ(slot->deleteItems(TRVSlotManager::CERT_ALL, none), std::make_pair(0, 1));
    EXPECT_EQ(certificateCount(), 0u);

    // Keys: by label the public key first, then all of them.
    EXPECT_TRUE(slot->deleteItem(TRVSlotManager::KeyUniqueIndex(), text("loose")));
    EXPECT_EQ(listed("Public Key Object").size(), 1u);
    EXPECT_EQ(listed("Private Key Object").size(), 1u);
    EXPECT_EQ(slot->deleteItems(TRVSlotManager::KeyMultiIndex(), none), std::make_pair(0, 2));
    EXPECT_TRUE(listed("Private Key Object").empty());
    EXPECT_TRUE(listed("Public Key Object").empty());
}

// What cannot be done, and what needs a user logged in, with the messages
// of each group.
TEST_F(ChangesTest, RefusedChanges)
{
    EXPECT_EQ(raisedBy([&] { slot->insertItem(*key); }).message, "Insert Key is not supported.");
    const TRVKeyCertItem pair(*key, certItem(cert, "mine"));
    EXPECT_EQ(raisedBy([&] { slot->insertItem(pair); }).message, "Insert KeyCert is not supported.");
    slot->logout();
    const struct {
        const char* message;
        std::function<void()> change;
    } cases[] = {
        {"Login is required to insert items", [&] { slot->insertItem(certItem(cert, "mine")); }},
        {"Login is required to update items", [&] { slot->updateItem(*key, *key); }},
        {"Login is required to delete items", [&] { slot->deleteItems(TRVSlotManager::CERT_ALL, none); }},
        {"Login is required to delete items", [&] { slot->deleteItem(TRVSlotManager::KeyUniqueIndex(), none); }},
        {"Login is required to create keys", [&] { delete slot->generateRSAKeyPair(1024); }},
    };
    for (const auto& c : cases) {
        const Raised o = raisedBy(c.change);
        EXPECT_EQ(o.code, TRVPKCS11_ERR_LOGIN_REQUIRED);
        EXPECT_EQ(o.message, c.message);
    }
    EXPECT_EQ(raisedBy([&] { slot->insertItem(*key); }).code, TRV_ERR_NOT_SUPPORTED);
}

// Certificate objects without CKA_LABEL, which SoftHSM2 never has (it
// gives every object an empty one): the fake's objects all carry the same
// value and no label.  They block no insert, and CERT_ALL deletes them.
TEST(ChangesFake, CertificatesWithoutALabel)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    const Bytes der = selfSignedCertificate("/CN=unlabelled");
    fake->attributes[CKA_VALUE] = der;
    fake->objectCount = 3;
    fake->sessionState = CKS_RW_USER_FUNCTIONS;
    std::unique_ptr<PKCS11Manager> manager = connect(fake.path());
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager, 1);
    EXPECT_TRUE(slot->insertItem(certItem(der, "labelled")));
    EXPECT_EQ(fake->calls["C_CreateObject"], 1);
    const asn_UTF8String none;
    EXPECT_EQ(slot->deleteItems(TRVSlotManager::CERT_ALL, none), std::make_pair(0, 3));
    EXPECT_EQ(fake->calls["C_DestroyObject"], 3);
}

}  // namespace
