// A slot's mechanism list against what pkcs11-tool -M lists for the same
// SoftHSM2 token, and tokens of the fake library made up for the corners.
#include "fakecryptoki/fakecryptoki.h"
#include "mechanisminfolist.h"
#include "pkcs11test.h"
#include "trverrorcodes.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace pkcs11test;

namespace {

// pkcs11-tool's names of the mechanisms that have a category of their own.
const struct {
    // Has to match the tool's spelling exactly, since it is looked up as a key in the parsed
    // listing.
    const char* name;
    CK_MECHANISM_TYPE type;
    // Several mechanisms may share a category, as RSA-PKCS and RSA-X-509 do. The category can sign
    // if one of them can.
    MechanismCategory category;
} kNamed[] = {
    {"RSA-PKCS-KEY-PAIR-GEN", CKM_RSA_PKCS_KEY_PAIR_GEN, CATEGORY_RSA_KEY_PAIR_GEN},
    {"DSA-KEY-PAIR-GEN", CKM_DSA_KEY_PAIR_GEN, CATEGORY_DSA_KEY_PAIR_GEN},
    {"RSA-PKCS", CKM_RSA_PKCS, CATEGORY_RSA},
    {"RSA-X-509", CKM_RSA_X_509, CATEGORY_RSA},
    {"DSA", CKM_DSA, CATEGORY_DSA},
    {"MD2", CKM_MD2, CATEGORY_MD2},
    {"MD5", CKM_MD5, CATEGORY_MD5},
    {"SHA-1", CKM_SHA_1, CATEGORY_SHA1},
    {"MD2-RSA-PKCS", CKM_MD2_RSA_PKCS, CATEGORY_MD2_RSA},
    {"MD5-RSA-PKCS", CKM_MD5_RSA_PKCS, CATEGORY_MD5_RSA},
    {"SHA1-RSA-PKCS", CKM_SHA1_RSA_PKCS, CATEGORY_SHA1_RSA},
    {"DSA-SHA1", CKM_DSA_SHA1, CATEGORY_SHA1_DSA},
};

// Name to whether pkcs11-tool shows it able to sign.
std::map<std::string, bool> listedMechanisms(trvtest::SoftHSM2& hsm)
{
    std::istringstream listing(hsm.tool({"-M"}));
    std::map<std::string, bool> listed;
    std::string line;
    while (std::getline(listing, line)) {
        // Mechanism lines are indented by two blanks; headings and other lines are skipped.
        if (line.compare(0, 2, "  ") != 0)
            continue;
        // The added comma gives the last word on the line an end like the others. "  MD5, digest"
        // becomes "  MD5, digest,", the name is the 3 characters from position 2 to the comma at
        // 5, and a closing "sign" would still match ", sign,".
        line += ",";
        const std::string name = line.substr(2, line.find(',') - 2);
        listed[name] = line.find(", sign,") != std::string::npos;
    }
    return listed;
}

TEST(MechanismsSoftHSM2, ListAgreesWithPkcs11Tool)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::map<std::string, bool> listed = listedMechanisms(hsm);
    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
    const MechanismInfoList list(*slot);

    EXPECT_EQ(list.getCount(), listed.size());
    // Every mechanism without a category of its own is CATEGORY_OTHER.
    std::map<std::string, bool> others = listed;
    std::map<MechanismCategory, bool> signs;
    for (const auto& named : kNamed) {
        SCOPED_TRACE(named.name);
        const auto found = listed.find(named.name);
        // Tested in both directions: a mechanism the tool does not list must be missing from the
        // list too.
        EXPECT_EQ(list.hasMechanism(named.type), found != listed.end());
        // Reading the map inserts false for a new category, so one whose mechanisms are all absent
        // is still expected, as unable to sign.
        signs[named.category] = signs[named.category] || (found != listed.end() && found->second);
        // What is left after the loop are the mechanisms without a category of their own.
        others.erase(named.name);
    }
    for (const auto& other : others)
        signs[CATEGORY_OTHER] = signs[CATEGORY_OTHER] || other.second;
    for (const auto& category : signs)
        EXPECT_EQ(list.canSign(category.first), category.second) << "category " << int(category.first);
    // Guards the comparison itself: if the listing were misread and no signing flag found, this
    // would fail.
    EXPECT_TRUE(signs[CATEGORY_RSA]);
    EXPECT_TRUE(list.canSign(CATEGORY_ANY));
}

TEST(MechanismsFake, SigningIsPerCategory)
{
    trvtest::FakeCryptoki fake;
    ASSERT_TRUE(fake.loaded());
    // The fields are the smallest key size, the largest key size and the flags.
    const CK_MECHANISM_INFO signs = {512, 4096, CKF_SIGN};
    const CK_MECHANISM_INFO encrypts = {512, 4096, CKF_ENCRYPT};
    const struct {
        const char* name;
        std::vector<std::pair<CK_MECHANISM_TYPE, CK_MECHANISM_INFO> > mechanisms;
        bool rsaSigns;
        bool anySigns;
    } cases[] = {
        {"no mechanisms", {}, false, false},
        {"X.509 signs, PKCS #1 does not", {{CKM_RSA_PKCS, encrypts}, {CKM_RSA_X_509, signs}}, true, true},
        {"only MD5 with RSA signs", {{CKM_RSA_PKCS, encrypts}, {CKM_MD5_RSA_PKCS, signs}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the counters and settings of the previous case, so that the session count at the
        // end covers this case alone.
        fake.reset();
        fake->mechanisms = c.mechanisms;
        std::unique_ptr<PKCS11Manager> manager = connect(fake.path());
        std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
        const MechanismInfoList list(*slot);
        EXPECT_EQ(list.getCount(), c.mechanisms.size());
        EXPECT_EQ(list.hasMechanism(CKM_RSA_PKCS), !c.mechanisms.empty());
        // In the third case MD5 with RSA signs, but it has a category of its own. CATEGORY_RSA
        // therefore stays false while CATEGORY_ANY is true.
        EXPECT_EQ(list.canSign(CATEGORY_RSA), c.rsaSigns);
        EXPECT_EQ(list.canSign(CATEGORY_ANY), c.anySigns);
        for (unsigned int i = 0; i < c.mechanisms.size(); ++i)
            EXPECT_EQ(list.getMechanismType(i), c.mechanisms[i].first);
        // The count is the first index out of range. For the empty list that is 0, so even the
        // first index raises an error.
        const Raised beyond = raisedBy([&] { list.getMechanismType(list.getCount()); });
        EXPECT_EQ(beyond.code, TRV_ERR_RANGE_EXCEEDED);
        EXPECT_EQ(beyond.message, "");
        // Read without a session.
        EXPECT_EQ(fake->calls["C_OpenSession"], 0);
    }
}

}  // namespace
