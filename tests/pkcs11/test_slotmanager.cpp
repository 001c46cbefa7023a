// A slot as a key store: its one shared session, login, PIN change, label
// and session type, on SoftHSM2 and on the fake library.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "softhsm2token.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtrace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

using namespace pkcs11test;

// A data object made on the slot's session: what a change of the token
// meets in a read-only session.
int createDataObject(SlotManager& slot)
{
    PKCS11AttributeTemplate object;
    object.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_DATA));
    object.addAttribute(CKA_TOKEN, static_cast<unsigned char>(1));
    // TRVBuffer takes the length first, here the 4 letters without the closing NUL.
    object.addAttribute(CKA_LABEL, TRVBuffer(4, reinterpret_cast<const unsigned char*>("data")));
    CK_OBJECT_HANDLE handle = 0;
    // The result is the code of the exception raised, or 0 if the object was created.
    return raisedBy([&] {
               // Called for its side effect: it opens the session if none is open yet, so that the
               // handle on the next line is a valid one.
               slot.isLogInRequired();
               slot.getClient()->createObject(slot.getSessionHandle(), object, handle);
           }).code;
}

TEST(SlotManagerSoftHSM2, LoginIsSharedByEveryCopyOfTheSlot)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::unique_ptr<SlotManager> one = tokenSlot(*manager);
    // A second slot manager for the same slot. The two share the session, and with it the login
    // state.
    std::unique_ptr<SlotManager> two = tokenSlot(*manager);
    EXPECT_TRUE(one->isLogInRequired());

    const Raised wrong = raisedBy([&] { one->login(pin("9999")); });
    EXPECT_EQ(wrong.code, TRVPKCS11_ERR_SESSIONFUNCTION_FAILED);
    // CKR_PIN_INCORRECT is 0xA0, printed in decimal as 160.
    EXPECT_EQ(wrong.message, "C_Login() returned error 160 -- (CKR_PIN_INCORRECT)");
    // A refused login leaves the shared session logged out.
    EXPECT_TRUE(two->isLogInRequired());

    one->login(pin(trvtest::SoftHSM2::kUserPin));
    EXPECT_FALSE(two->isLogInRequired());
    EXPECT_EQ(one->getSessionHandle(), two->getSessionHandle());
    two->login(pin("9999"));   // logged in already: no C_Login at all
    // Logging out through one copy logs the other out as well.
    two->logout();
    EXPECT_TRUE(one->isLogInRequired());
}

TEST(SlotManagerSoftHSM2, PinChangeIsWhatTheToolsLogInWith)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    {
        // The inner scope releases slot and manager before the tools run, so the session and
        // library are closed by then.
        std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
        // C_SetPIN needs a read/write session, hence type 1.
        std::unique_ptr<SlotManager> slot = tokenSlot(*manager, 1);
        slot->login(pin(trvtest::SoftHSM2::kUserPin));
        slot->setPassword(pin(trvtest::SoftHSM2::kUserPin), pin("56789"));
    }
    int status = -1;
    trvtest::runTool({"pkcs11-tool", "--module", trvtest::SoftHSM2::kModule, "--login", "--pin", "56789",
                      "--list-objects"}, status);
    EXPECT_EQ(status, 0);
    trvtest::runTool({"pkcs11-tool", "--module", trvtest::SoftHSM2::kModule, "--login", "--pin",
                      trvtest::SoftHSM2::kUserPin, "--list-objects"}, status);
    // The old PIN has to fail as well, or success with the new one would not show that the PIN was
    // changed.
    EXPECT_NE(status, 0);
}

// The session type decides the next session opened, for every copy; an
// open read-only session stays read-only.
TEST(SlotManagerSoftHSM2, SessionTypeAppliesToTheNextSessionOnly)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    {
        std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
        std::unique_ptr<SlotManager> readOnly = tokenSlot(*manager, 0);
        // Opens the shared session while the type is still read-only.
        readOnly->isLogInRequired();
        std::unique_ptr<SlotManager> later = tokenSlot(*manager, 1);
        // Type 1 was asked for after the session had been opened, so the object still meets a
        // read-only session and is refused.
        EXPECT_EQ(createDataObject(*later), TRVPKCS11_ERR_OBJECTFUNCTION_FAILED);
        // isReadOnly() reports the type asked for last, not the state of the session that is open.
        EXPECT_FALSE(later->isReadOnly());
    }
    // The first manager is gone and its session closed, so this one opens a new session, with type
    // 1 from the start.
    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    std::unique_ptr<SlotManager> readWrite = tokenSlot(*manager, 1);
    readWrite->login(pin(trvtest::SoftHSM2::kUserPin));
    EXPECT_EQ(createDataObject(*readWrite), 0);
    // The tool reads the token in a process of its own, which shows that the object was stored
    // there and not just in the session.
    const std::string objects = hsm.tool({"--login", "--pin", trvtest::SoftHSM2::kUserPin, "--list-objects"});
    EXPECT_NE(objects.find("label:          'data'"), std::string::npos) << objects;
}

// Neither a PIN given nor one refused reaches the trace.
TEST(SlotManagerSoftHSM2, PinsNeverReachTheTrace)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    const std::string file = hsm.dir().file("trace.bin");
    // The default trace is shared by the whole process, so it is turned off again below.
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    ASSERT_NE(trace, nullptr);
    const unsigned long all = 0xFFFFFFFFul;
    ASSERT_EQ(trace->turnOn(0, all, all, file.c_str(), 1 << 20, 1), 1);
    {
        std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
        std::unique_ptr<SlotManager> slot = tokenSlot(*manager, 1);
        // raisedBy() catches the refusal, so the test continues with the correct PIN on the same
        // slot.
        raisedBy([&] { slot->login(pin("Wr0ngPin!")); });
        slot->login(pin(trvtest::SoftHSM2::kUserPin));
        slot->setPassword(pin(trvtest::SoftHSM2::kUserPin), pin("N3wPin!x"));
    }
    // Done after the slot and manager are released, so their closing calls are traced too, and
    // before the file is read.
    trace->turnOff();
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows that the login was traced at all. With an empty file the two checks below would pass
    // without meaning anything.
    EXPECT_NE(written.find("PKCS11Client::login()"), std::string::npos);
    EXPECT_EQ(written.find("Wr0ngPin!"), std::string::npos);
    EXPECT_EQ(written.find("N3wPin!x"), std::string::npos);
}

// Connects a manager to the fake library for each test. The manager is declared after the fake and
// so is destroyed first, while the fake still exists.
class SlotFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.loaded());
        manager = connect(fake.path());
    }
    trvtest::FakeCryptoki fake;
    std::unique_ptr<PKCS11Manager> manager;
};

TEST_F(SlotFakeTest, TheLastHolderClosesTheSessionOnce)
{
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
    std::unique_ptr<TRVSlotManager> copy(slot->duplicate());
    slot->isLogInRequired();
    // Making and duplicating a slot manager opens nothing; the first call that needs a session
    // does, and the copy then uses the same one.
    EXPECT_EQ(fake->calls["C_OpenSession"], 1);
    copy->isLogInRequired();
    EXPECT_EQ(fake->calls["C_OpenSession"], 1);
    slot.reset();
    copy.reset();
    // Both slot managers are gone, but the manager still holds the session.
    EXPECT_EQ(fake->calls["C_CloseSession"], 0);
    manager.reset();
    EXPECT_EQ(fake->calls["C_CloseSession"], 1);
}

TEST_F(SlotFakeTest, LoginAndLogoutCallOnlyWhenTheStateAsksForIt)
{
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
    // Nobody is logged in, so no C_Logout is made.
    slot->logout();
    EXPECT_EQ(fake->calls["C_Logout"], 0);
    // The fake now reports a user as logged in, as if done elsewhere. login() goes by that state
    // and skips C_Login.
    fake->sessionState = CKS_RO_USER_FUNCTIONS;
    slot->login(pin("1234"));
    EXPECT_EQ(fake->calls["C_Login"], 0);
    slot->logout();
    EXPECT_EQ(fake->calls["C_Logout"], 1);
    // A security officer's login does not count as the user's, so a login is still required.
    fake->sessionState = CKS_RW_SO_FUNCTIONS;
    EXPECT_TRUE(slot->isLogInRequired());
}

// Without a token the slot still answers whether one is present; whatever
// needs a session raises 577008.
TEST_F(SlotFakeTest, AbsentTokenRaisesWhereASessionIsNeeded)
{
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
    // Changed after the manager has connected: the presence of a token is asked for anew and not
    // remembered.
    fake->tokenPresent = false;
    EXPECT_FALSE(slot->isTokenPresent());
    const std::function<void()> calls[] = {
        [&] { slot->isLogInRequired(); },
        [&] { slot->getLabel(); },
        [&] { slot->setPassword(pin("1"), pin("2")); },
    };
    for (const auto& call : calls) {
        // Set again for each call, so that every one meets the refusal when it tries to open a
        // session.
        fake->answers["C_OpenSession"] = {CKR_TOKEN_NOT_PRESENT};
        EXPECT_EQ(raisedBy(call).code, TRVPKCS11_ERR_TOKEN_NOT_PRESENT);
        // A failed opening leaves the handle at 0, so the next call tries again and does not use a
        // stale one.
        EXPECT_EQ(slot->getSessionHandle(), 0u);
    }
}

TEST_F(SlotFakeTest, IdentityIsItsOwnOnly)
{
    std::unique_ptr<SlotManager> slot = tokenSlot(*manager);
    EXPECT_TRUE(slot->isKindOf("SlotManager"));
    // Only its own class name is accepted, unlike PKCS11Manager, which also answers to the name of
    // its base class.
    EXPECT_FALSE(slot->isKindOf("TRVSlotManager"));
    EXPECT_EQ(std::string(slot->getInstanceName().c_str()), "SlotManager");
    EXPECT_FALSE(slot->isReadOnly());
}

}  // namespace
