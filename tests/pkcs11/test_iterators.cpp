// Walks over the keys, certificates and pairs of a SoftHSM2 token whose
// objects pkcs11-tool and openssl made, and over the fake's objects
// without a label.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11test.h"
#include "trverrorcodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace pkcs11test;

namespace {

// Two key pairs and one more public key; certificates A and C without a
// key, B issued for key1 with its id.
class IteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hsm.initToken("alpha");
        const std::string id = hsm.keyPair("key1");
        hsm.keyPair("key2");
        const std::string extra = hsm.dir().file("extra.pub.der");
        writeFile(extra, hsm.publicKey("key2"));
        hsm.tool({"--login", "--pin", trvtest::SoftHSM2::kUserPin, "--write-object", extra, "--type", "pubkey",
                  "--label", "extra"});
        certificates.insert(hsm.selfSigned("A", "", "/CN=A"));
        paired = hsm.certificate("key1", id, "/CN=B");
        certificates.insert(paired);
        certificates.insert(hsm.selfSigned("C", "", "/CN=C"));
        manager = connect(trvtest::SoftHSM2::kModule);
        slot = tokenSlot(*manager);
    }

    // The key types of a whole walk, in order.
    std::vector<TRVKRYKey::Type> keyWalk()
    {
        std::unique_ptr<TRVSlotManager::Iterator> keys(slot->getKeyIterator());
        std::vector<TRVKRYKey::Type> types;
        while (TRVKeyItem* item = slot->getNextKeyItem(*keys)) {
            types.push_back(item->getKey().getType());
            delete item;
        }
        EXPECT_EQ(slot->getNextKeyItem(*keys), nullptr);
        return types;
    }

    trvtest::SoftHSM2 hsm;
    std::set<Bytes> certificates;
    Bytes paired;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
};

const TRVKRYKey::Type kPublic = TRVKRYKey::TYPE_PUBLIC;
const TRVKRYKey::Type kPrivate = TRVKRYKey::TYPE_PRIVATE;

// The first walk on a fresh slot opens its session; private keys come
// first, and only once a user is logged in.
TEST_F(IteratorTest, KeysPrivateFirstAfterLogin)
{
    EXPECT_EQ(keyWalk(), std::vector<TRVKRYKey::Type>({kPublic, kPublic, kPublic}));
    slot->login(pin(trvtest::SoftHSM2::kUserPin));
    EXPECT_EQ(keyWalk(), std::vector<TRVKRYKey::Type>({kPrivate, kPrivate, kPublic, kPublic, kPublic}));
}

TEST_F(IteratorTest, CertificatesAndPairs)
{
    slot->login(pin(trvtest::SoftHSM2::kUserPin));
    std::unique_ptr<TRVSlotManager::Iterator> walk(slot->getCertIterator());
    std::set<Bytes> seen;
    while (std::unique_ptr<TRVCertItem> item{slot->getNextCertItem(*walk)})
        seen.insert(bytesOf(item->getCertificateDER()));
    EXPECT_EQ(seen, certificates);

    std::unique_ptr<TRVSlotManager::Iterator> pairs(slot->getKeyCertIterator());
    std::unique_ptr<TRVKeyCertItem> pair(slot->getNextKeyCertItem(*pairs));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(bytesOf(pair->getCertificateDER()), paired);
    EXPECT_EQ(pair->getKey().getType(), kPrivate);
    EXPECT_EQ(slot->getNextKeyCertItem(*pairs), nullptr);
    EXPECT_EQ(slot->getNextKeyCertItem(*pairs), nullptr);
}

// An iterator of another kind is refused before anything is read, and the
// walk it belongs to has not moved.
TEST_F(IteratorTest, EachWalkTakesItsOwnIterator)
{
    std::unique_ptr<TRVSlotManager::Iterator> certs(slot->getCertIterator());
    std::unique_ptr<TRVSlotManager::Iterator> keys(slot->getKeyIterator());
    const std::function<void()> misuses[] = {
        [&] { slot->getNextKeyItem(*certs); },
        [&] { slot->getNextKeyCertItem(*certs); },
        [&] { slot->getNextCertItem(*keys); },
    };
    for (const auto& misuse : misuses) {
        const Raised refused = raisedBy(misuse);
        EXPECT_EQ(refused.code, TRV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(refused.message, "The iterator is not compatible with the function");
    }
    std::unique_ptr<TRVSlotManager::Iterator> fresh(slot->getCertIterator());
    std::unique_ptr<TRVCertItem> first(slot->getNextCertItem(*certs));
    std::unique_ptr<TRVCertItem> expected(slot->getNextCertItem(*fresh));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getCertificateDER(), expected->getCertificateDER());
    EXPECT_EQ(std::string(certs->getInstanceName().c_str()), "SlotManagerCertIterator");
    EXPECT_FALSE(certs->isKindOf("Iterator"));
}

// A certificate object without CKA_LABEL (the fake's objects have none)
// is walked with an empty label, but is never half of a pair, even with a
// private key of its CKA_ID on the token.
TEST(IteratorFake, CertificatesWithoutALabelFormNoPair)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    fake->attributes[CKA_VALUE] = selfSignedCertificate("/CN=unlabelled");
    fake->attributes[CKA_ID] = {0x01};
    fake->objectCount = 1;
    std::unique_ptr<PKCS11Manager> manager = connect(fake.path());
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
    std::unique_ptr<TRVSlotManager::Iterator> walk(slot->getCertIterator());
    std::unique_ptr<TRVCertItem> item(slot->getNextCertItem(*walk));
    ASSERT_NE(item, nullptr);
    asn_UTF8String label;
    EXPECT_EQ(labelOf(item->getLabel(label)), "");
    std::unique_ptr<TRVSlotManager::Iterator> pairs(slot->getKeyCertIterator());
    EXPECT_EQ(slot->getNextKeyCertItem(*pairs), nullptr);
}

}  // namespace
