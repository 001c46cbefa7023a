// Attaching a token slot's provider, and connectPKCS11 with its connect
// info, over the fakes of tokenfakes.h.
#include "tokenfakes.h"
#include "trvkrycompositealgorithmfactory.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11exception.h"
#include "trvpkcs11manager.h"
#include "trvslotmanager.h"
#include "trvtestplugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Follows an attach of a PKCS#11 provider step by step: connect to the library, get the slot
// manager, log in if there is a PIN, ask for the factory. The fakes write each step to a journal
// and count live managers, so the tests can compare the order of steps and see that both managers
// are deleted after success and failure alike. The library name picks the fake's behaviour, as in
// answer:T or fail-slot, and tokenfake::install() comes first to begin with a fresh journal.
typedef TRVKRYCompositeAlgorithmFactory Composite;
typedef std::vector<std::string> Events;

// The terminator is left out: "1234" gives 4 bytes and "" an empty buffer, which attachImpl takes
// as no PIN.
TRVBuffer text(const char* s)
{
    return TRVBuffer(static_cast<unsigned int>(strlen(s)), reinterpret_cast<const unsigned char*>(s));
}

TEST(PKCS11Attach, SlotFactoryIsAttachedAndTheManagersAreDeleted)
{
    struct Case {
        const char* pin;
        Events events;
    };
    const Case cases[] = {
        {"", {"connect answer:T", "slot 3 0", "factory"}},  // no PIN, no login
        {"1234", {"connect answer:T", "slot 3 0", "login 1234", "factory"}},
    };
    for (const Case& c : cases) {
        // Per case, not per test: the journal is compared whole, so events of the earlier case
        // must be gone.
        tokenfake::install();
        Composite composite;
        const TRVKRYAlgorithmFactory* token =
            composite.attachImpl(TRVKRYAttachInfo::PKCS11("answer:T", 3, text(c.pin)));
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(tokenfake::journal().events, c.events) << c.pin;
        EXPECT_EQ(tokenfake::journal().liveManagers, 0);
        EXPECT_EQ(tokenfake::journal().liveSlotManagers, 0);

        // The factory outlives the managers, and it is the only provider.
        std::unique_ptr<TRVKRYDigestAlgorithm> digest(composite.make_SHA1_DigestAlgorithm());
        ASSERT_TRUE(digest);
        EXPECT_EQ(tokenfake::tagOf(*digest), "T");
        EXPECT_EQ(composite.getLastImplHandler(Composite::METHOD_SHA1_DIGEST), token);
    }
}

TEST(PKCS11Attach, FailedStepPropagatesAndAttachesNothing)
{
    struct Case {
        const char* library;
        int code;
        size_t events;  // how far it got
    };
    // The step that fails is journalled as well, so the count is its position: a failed login
    // gives connect, slot and login, 3 events.
    const Case cases[] = {
        {"fail-connect", TRVPKCS11_ERR_PKCS11_LIBRARY_NOT_LOADED, 1},
        {"fail-slot", TRV_ERR_INVALID_ARGUMENT, 2},
        {"fail-login", TRVPKCS11_ERR_TOKENFUNCTION_FAILED, 3},
        {"fail-factory", TRVPKCS11_ERR_GENERALFUNCTION_FAILED, 4},
    };
    for (const Case& c : cases) {
        tokenfake::install();
        Composite composite;
        try {
            // The PIN must not be empty, or the login step would be skipped and fail-login could
            // not fail.
            composite.attachImpl(TRVKRYAttachInfo::PKCS11(c.library, 0, text("pin")));
            ADD_FAILURE() << c.library << " attached";
        } catch (const TRVPKCS11Exception& e) {
            EXPECT_EQ(e.getError(), c.code) << c.library;
        }
        EXPECT_EQ(tokenfake::journal().events.size(), c.events) << c.library;
        EXPECT_EQ(tokenfake::journal().liveManagers, 0) << c.library;
        EXPECT_EQ(tokenfake::journal().liveSlotManagers, 0) << c.library;

        // Still empty: the next request attaches the software provider.
        std::unique_ptr<TRVKRYDigestAlgorithm> digest(composite.make_SHA1_DigestAlgorithm());
        ASSERT_TRUE(digest);
        EXPECT_TRUE(composite.getLastImplHandler(Composite::METHOD_SHA1_DIGEST)
                        ->isKindOf("SoftwareKRYAlgorithmFactory")) << c.library;
    }
}

TEST(ConnectPKCS11, PluginGetsAConnectInfoWithTheName)
{
    tokenfake::install();
    std::unique_ptr<TRVPKCS11Manager> manager(TRVPKCS11Manager::connectPKCS11("answer:vendor"));
    ASSERT_TRUE(manager);
    EXPECT_EQ(tokenfake::journal().events, Events{"connect answer:vendor"});
    EXPECT_EQ(std::string(manager->getDllName().c_str()), "answer:vendor");
}

TEST(ConnectPKCS11, FactoryAnsweringNullGives577001)
{
    tokenfake::install();
    // The probe belongs to the loaded plug-in, so install() has to come first.
    TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvtesttoken.so");
    ASSERT_NE(probe, nullptr);
    probe->answer = [](void*) -> void* { return nullptr; };
    try {
        // Deletes the manager should one come back after all; the call is expected to throw before
        // that.
        delete TRVPKCS11Manager::connectPKCS11("answer:vendor");
        ADD_FAILURE() << "connected";
    } catch (const TRVPKCS11Exception& e) {
        EXPECT_EQ(e.getError(), TRVPKCS11_ERR_INVALID_IMPL_LIBRARY);
        EXPECT_EQ(e.getMessage().length(), 0u);
    }
    // The null answer would stay in the plug-in for later tests, so the fakes are installed again.
    tokenfake::install();
}

TEST(PKCS11ConnectInfo, NameIsCopiedAndIdentityIsItsOwn)
{
    TRVPKCS11ConnectInfo info;
    EXPECT_EQ(info.getDLLName().length(), 0u);
    info.setDLLName("libvendor.so");
    const TRVPKCS11ConnectInfo copy(info);
    std::unique_ptr<TRVPKCS11ConnectInfo> duplicate(info.duplicate());
    // Changed after both copies are made, so a copy sharing the name with info would show the new
    // one.
    info.setDLLName("other.so");
    EXPECT_EQ(copy.getDLLName().compare("libvendor.so"), 0);
    EXPECT_EQ(duplicate->getDLLName().compare("libvendor.so"), 0);

    EXPECT_TRUE(info.isKindOf("TRVPKCS11ConnectInfo"));
    EXPECT_FALSE(info.isKindOf("TRVKRYAttachInfo::OBJECT"));
    EXPECT_EQ(std::string(duplicate->getInstanceName().c_str()), "TRVPKCS11ConnectInfo");
}

TEST(PKCS11Interfaces, ClassNames)
{
    EXPECT_EQ(std::string(TRVPKCS11ConnectInfo::getClassName().c_str()), "TRVPKCS11ConnectInfo");
    EXPECT_EQ(std::string(TRVPKCS11Manager::getClassName().c_str()), "TRVPKCS11Manager");
    EXPECT_EQ(std::string(TRVSlotManager::getClassName().c_str()), "TRVSlotManager");
    EXPECT_EQ(std::string(TRVSlotManager::Iterator::getClassName().c_str()), "TRVSlotManager::Iterator");

    tokenfake::install();
    std::unique_ptr<TRVPKCS11Manager> manager(TRVPKCS11Manager::connectPKCS11("answer:T"));
    // Declared after the manager and so destroyed before it.
    std::unique_ptr<TRVSlotManager> slot(manager->getSlotManager(0, 1));
    EXPECT_TRUE(manager->isKindOf("TRVPKCS11Manager"));
    EXPECT_FALSE(manager->isKindOf("TRVSlotManager"));
    EXPECT_TRUE(slot->isKindOf("TRVSlotManager"));
    EXPECT_EQ(std::string(slot->getInstanceName().c_str()), "TRVSlotManager");
}

TEST(PKCS11Texts, VersionIsDecimalMajorDotMinor)
{
    struct Case {
        unsigned char v[4];
        const char* text;
    };
    // The first pair is the Cryptoki version, the second the library's. Byte 65 has to print as 65
    // and not as the letter A, and 40 keeps both digits.
    const Case cases[] = {
        {{2, 40, 2, 6}, "Cryptoki version: 2.40  Library version: 2.6"},
        {{0, 0, 1, 0}, "Cryptoki version: 0.0  Library version: 1.0"},
        {{255, 65, 10, 255}, "Cryptoki version: 255.65  Library version: 10.255"},  // numbers, not characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(TRVPKCS11Manager::versionText(c.v[0], c.v[1], c.v[2], c.v[3]).c_str()), c.text);
}

TEST(PKCS11Texts, FieldIsItsThirtyTwoCharactersWithPadding)
{
    // The four bytes after the label catch a read past it: an X in the result would show that more
    // than 32 characters were taken.
    struct {
        unsigned char label[32];
        unsigned char after[4];
    } info;
    memset(info.label, ' ', sizeof info.label);
    memcpy(info.label, "SoftHSM", 7);
    memcpy(info.after, "XXXX", 4);
    TRVString padded = TRVPKCS11Manager::fieldText(info.label);
    // 7 letters and 25 spaces make 32; the padding is kept, not trimmed.
    EXPECT_EQ(std::string(padded.c_str(), padded.length()), "SoftHSM" + std::string(25, ' '));

    memset(info.label, 'L', sizeof info.label);  // no padding, no terminator
    // With no zero byte in the field, the length has to come from its fixed size; a search for a
    // terminator would run on into the X bytes.
    TRVString full = TRVPKCS11Manager::fieldText(info.label);
    EXPECT_EQ(std::string(full.c_str(), full.length()), std::string(32, 'L'));
}

} // namespace
