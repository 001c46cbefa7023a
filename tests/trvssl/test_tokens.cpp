// Token slots of an environment's key context, over the core's test token
// plug-in and a manager double: which slots are attached, what the trace
// says, and that an init retried after a failure keeps one manager.  Then
// the same over SoftHSM2 through the real PKCS #11 plug-in.
#include "keycontextfixture.h"
#include "pkcs11managerdouble.h"
#include "softhsm2token.h"
#include "sslfixtures.h"

#include <string>
#include <vector>

namespace ssltest {
namespace {

using trvtest::TokenDouble;

class TokenTest : public KeyContextTest {
protected:
    void SetUp() override
    {
        KeyContextTest::SetUp();
        if (IsSkipped())
            return;
        db = databaseWithCA("tokens.kdb", "secret");
        db->addSelfSigned("own", 512, true, "Own");
        db->close();
    }

    // trv_environment_init with the token library set; its public code.
    int init(Environment& environment, const char* password, const char* driver = "libvendor.so")
    {
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, db->file().c_str(), 0);
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, password, 0);
        trv_attribute_set_buffer(environment.get(), TRV_PKCS11_DRIVER_PATH, driver, 0);
        return trv_environment_init(environment.get());
    }

    std::unique_ptr<KeyDbFixture> db;
};

std::vector<std::string> providersOf(const std::vector<std::string>& events)
{
    std::vector<std::string> providers;
    for (const std::string& event : events) {
        if (event.compare(0, 9, "provider ") == 0)
            providers.push_back(event);
    }
    return providers;
}

// Slots without a token, or whose token cannot be attached, are traced and
// passed over; the others are attached in slot order.
TEST_F(TokenTest, EverySlotWithAUsableTokenIsAttached)
{
    struct Case {
        const char* name;
        std::vector<TokenDouble::Slot> slots;
        std::vector<unsigned long> failing;
        std::vector<std::string> providers;
        std::vector<std::string> traced;
    };
    const Case cases[] = {
        {"two slots, one without a token",
         {{1, true}, {2, false}},
         {},
         {"provider 1"},
         {"PKCS11 Slot Count: 2", "PKCS11 slot 2 has no token", "PKCS11 DLL Name: libvendor.so",
          "PKCS11 Version: Cryptoki version: 2.40  Library version: 1.0",
          "PKCS11 Library Description: Token double", "PKCS11 Manufacturer: Test support"}},
        {"three slots", {{5, true}, {7, true}, {9, true}}, {}, {"provider 5", "provider 7", "provider 9"},
         {"PKCS11 Slot Count: 3"}},
        {"a token that cannot be attached", {{1, true}, {2, true}}, {1}, {"provider 2"},
         {"Error: 577003 attaching PKCS11 slot 1"}},
        {"no slots", {}, {}, {}, {"PKCS11 Slot Count: 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TokenDouble::install(c.slots);
        TokenDouble::journal().failingSlots = c.failing;
        Environment environment;
        TraceCapture trace;
        ASSERT_EQ(init(environment, "secret"), TRV_OK);
        EXPECT_EQ(providersOf(TokenDouble::journal().events), c.providers);
        // The composite and the validators hold duplicates of each.
        EXPECT_EQ(TokenDouble::journal().liveProviders > 0, !c.providers.empty());
        EXPECT_EQ(TokenDouble::journal().liveManagers, 1);
        for (const std::string& line : c.traced)
            EXPECT_TRUE(trace.holds(line)) << line;
    }
    EXPECT_EQ(TokenDouble::journal().liveProviders, 0);
    EXPECT_EQ(TokenDouble::journal().liveManagers, 0);
}

// A library the plug-in cannot connect ends the init with the plug-in's
// code, traced; nothing is kept.
TEST_F(TokenTest, AManagerThatCannotBeConnected)
{
    TokenDouble::install({{1, true}});
    TokenDouble::journal().refuseConnect = true;
    Environment environment;
    TraceCapture trace;
    EXPECT_NE(init(environment, "secret"), TRV_OK);
    EXPECT_TRUE(trace.holds("Error: 577001 connecting to PKCS11 driver"));
    EXPECT_EQ(environment.get()->context, nullptr);
    EXPECT_EQ(environment.get()->pkcs11Manager, nullptr);
}

// A wrong password, then the right one, then close: the first manager goes
// when the second comes, so one lives while the environment does and none
// after (under LeakSanitizer, nothing else is left either).
TEST_F(TokenTest, ARetriedInitKeepsOneManager)
{
    TokenDouble::install({{1, true}, {2, false}});
    {
        Environment environment;
        EXPECT_EQ(init(environment, "wrong"), TRV_ERROR_BAD_KEYFILE_PASSWORD);
        EXPECT_EQ(TokenDouble::journal().liveManagers, 1);
        EXPECT_EQ(TokenDouble::journal().liveProviders, 0);
        EXPECT_EQ(init(environment, "secret"), TRV_OK);
        EXPECT_EQ(TokenDouble::journal().liveManagers, 1);
        EXPECT_GT(TokenDouble::journal().liveProviders, 0);
    }
    EXPECT_EQ(TokenDouble::journal().liveManagers, 0);
    EXPECT_EQ(TokenDouble::journal().liveProviders, 0);
    EXPECT_EQ(TokenDouble::journal().liveSlotManagers, 0);
}

// SoftHSM2 lists the initialised token and a free slot: the context is
// built, the token's slot is attached without a failure and the free one
// is the only slot passed over.
TEST_F(TokenTest, SoftHSM2TokenAndItsFreeSlot)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::vector<unsigned long> slots = hsm.listedSlots();
    ASSERT_EQ(slots.size(), 2u);
    Environment environment;
    TraceCapture trace;
    ASSERT_EQ(init(environment, "secret", trvtest::SoftHSM2::kModule), TRV_OK);
    EXPECT_NE(environment.get()->context, nullptr);
    const std::vector<std::string> lines = trace.messages();
    EXPECT_TRUE(trace.holds("PKCS11 Slot Count: 2"));
    int passedOver = 0;
    for (const std::string& line : lines) {
        if (line.find("attaching PKCS11 slot") != std::string::npos || line.find("has no token") != std::string::npos) {
            ++passedOver;
            EXPECT_EQ(line.find(" " + std::to_string(slots[0])), std::string::npos) << line;
        }
    }
    EXPECT_EQ(passedOver, 1);
}

}  // namespace
}  // namespace ssltest
