// Object searches on SoftHSM2: batches of ten up to the end, over tokens of
// 25 and 20 certificates written by pkcs11-tool, and templates whose number
// values have the platform's width.
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "softhsm2token.h"

#include <gtest/gtest.h>

#include <set>

using namespace pkcs11test;

namespace {

TEST(SearchSoftHSM2, BatchesEndWithAShortOrEmptyOne)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::vector<unsigned char> der = hsm.selfSigned("c0", "", "/CN=batch");
    for (int i = 1; i < 25; ++i)
        hsm.writeCertificate(der, "c" + std::to_string(i), "");
    hsm.initToken("beta");
    for (int i = 0; i < 20; ++i)
        hsm.writeCertificate(der, "d" + std::to_string(i), "");

    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::vector<unsigned long> slots;
    manager->getSlotList(slots);
    ASSERT_EQ(slots.size(), 3u);
    size_t found[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        std::unique_ptr<SlotManager> slot(static_cast<SlotManager*>(manager->getSlotManager(slots[t], 0)));
        slot->openSession();
        PKCS11HandleList handles;
        EXPECT_TRUE(slot->findAllItems(CKO_CERTIFICATE, handles));
        found[t] = handles.size();

        // A 4-byte class, as a 32-bit ABI would have it, matches nothing here.
        const CK_ULONG certificate = CKO_CERTIFICATE;
        PKCS11AttributeTemplate narrow;
        narrow.addAttribute(CKA_CLASS, reinterpret_cast<const unsigned char*>(&certificate), 4);
        PKCS11HandleList none;
        slot->getClient()->findObjects(slot->getSessionHandle(), narrow, none);
        EXPECT_TRUE(none.empty());
    }
    // The token order of the slot list is not the order of initialisation.
    EXPECT_EQ(std::set<size_t>(found, found + 2), (std::set<size_t>{20, 25}));
}

}  // namespace
