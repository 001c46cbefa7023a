// Library managers: one loaded library and one set of slot managers per
// name, one client per library the loader loads, entries whole or absent.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11client.h"
#include "pkcs11test.h"
#include "scratchdir.h"
#include "slotmanager.h"
#include "softhsm2token.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace pkcs11test;

// Checks what library managers report and how they share a loaded library. The first test compares
// a manager on SoftHSM2 with what the tools list. The others run on a fake Cryptoki library whose
// call counters show when it is initialised, asked for slots and finalised. Managers, their
// duplicates and the slot managers they hand out are released in a chosen order, with the counters
// read between the steps. Scripted answers and altered fields have to be in place before
// connect(), because the slot list is read while the manager is made.
TEST(PKCS11ManagerSoftHSM2, VersionAndSlotsMatchTheTools)
{
    trvtest::SoftHSM2 hsm;
    hsm.initToken("alpha");
    std::unique_ptr<PKCS11Manager> manager = connect(trvtest::SoftHSM2::kModule);
    EXPECT_EQ(std::string(manager->getVersion().c_str()), "Cryptoki version: 2.40  Library version: 2.6");

    std::vector<unsigned long> slots;
    EXPECT_EQ(manager->getSlotList(slots), 0);
    EXPECT_EQ(slots, hsm.listedSlots());
    // One initialised token gives two slots, because SoftHSM2 also lists a free slot for the next
    // token.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[1], 1u);
    EXPECT_EQ(manager->getSlotCount(), 2u);
    for (const unsigned long id : slots) {
        // The returned slot manager belongs to the caller, hence the unique_ptr. getSlotId() is
        // reached through the cast to SlotManager.
        std::unique_ptr<TRVSlotManager> slot(manager->getSlotManager(id, 0));
        EXPECT_EQ(static_cast<SlotManager*>(slot.get())->getSlotId(), id);
    }
    std::unique_ptr<TRVSlotManager> token(manager->getSlotManager(slots[0], 0));
    // Token labels are fixed fields of 32 bytes padded with blanks, and the padding is kept: 5
    // letters and 27 blanks.
    EXPECT_EQ(std::string(token->getLabel().c_str()), "alpha" + std::string(27, ' '));
}

class ManagerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // fake library.
    void SetUp() override { ASSERT_TRUE(fake.loaded()); }
    trvtest::FakeCryptoki fake;
};

TEST_F(ManagerTest, ManagersOfOneNameShareOneEntry)
{
    std::unique_ptr<PKCS11Manager> first = connect(fake.path());
    std::unique_ptr<PKCS11Manager> second = connect(fake.path());
    std::unique_ptr<TRVPKCS11Manager> copy(first->duplicate());
    EXPECT_EQ(first->getClient(), second->getClient());
    EXPECT_EQ(first->getClient(), static_cast<PKCS11Manager*>(copy.get())->getClient());
    EXPECT_EQ(fake->calls["C_Initialize"], 1);
    // One read of the list takes two calls, one for the size and one for the ids. Three managers
    // of the name still cost one read.
    EXPECT_EQ(fake->calls["C_GetSlotList"], 2);

    std::unique_ptr<TRVSlotManager> slot(second->getSlotManager(1, 0));
    first.reset();
    copy.reset();
    EXPECT_EQ(second->getSlotCount(), 2u);
    // This opens the session that the counters below follow. It works through a slot manager
    // obtained from second, after the other two managers are gone.
    slot->isLogInRequired();
    slot.reset();
    // Releasing the slot manager leaves the session open, since it is held for as long as a
    // manager of the name exists.
    EXPECT_EQ(fake->calls["C_CloseSession"], 0);
    second.reset();
    EXPECT_EQ(fake->calls["C_CloseSession"], 1);
    EXPECT_EQ(fake->calls["C_Finalize"], 1);

    // Loaded anew, with its slot list read anew.
    connect(fake.path()).reset();
    EXPECT_EQ(fake->calls["C_Initialize"], 2);
    // Loading takes two of the four calls added since the first check. The other two come from the
    // slot calls made in between.
    EXPECT_EQ(fake->calls["C_GetSlotList"], 6);
}

// Two names of one library (a symlink and its target) are one library to
// the loader: their entries share one client, which is initialised and
// finalised once.
TEST_F(ManagerTest, NamesOfOneLibraryShareOneClient)
{
    trvtest::ScratchDir dir;
    const std::string link = dir.file("libvendor.so");
    std::filesystem::create_symlink(fake.path(), link);
    std::unique_ptr<PKCS11Manager> byTarget = connect(fake.path());
    std::unique_ptr<PKCS11Manager> byLink = connect(link);
    EXPECT_EQ(byTarget->getClient(), byLink->getClient());
    // The client is shared, but each manager keeps the name it was opened with.
    EXPECT_EQ(std::string(byLink->getDllName().c_str()), link);
    EXPECT_EQ(fake->calls["C_Initialize"], 1);

    byTarget.reset();
    EXPECT_EQ(fake->calls["C_Finalize"], 0);
    EXPECT_EQ(byLink->getSlotCount(), 2u);
    byLink.reset();
    EXPECT_EQ(fake->calls["C_Finalize"], 1);
}

// An entry that fails while it is filled is removed and its library
// finalised, so the next manager of the name starts afresh.
TEST_F(ManagerTest, EntryThatFailsWhileFilledIsRemoved)
{
    // The first script fails the call for the size, the second lets that pass and fails the call
    // that fetches the ids.
    const std::deque<CK_RV> failures[] = {{CKR_FUNCTION_FAILED}, {CKR_OK, CKR_DEVICE_ERROR}};
    int attempts = 0;
    for (const std::deque<CK_RV>& failure : failures) {
        fake->answers["C_GetSlotList"] = failure;
        EXPECT_EQ(raisedBy([&] { connect(fake.path()); }).code, TRVPKCS11_ERR_SLOTFUNCTION_FAILED);
        ++attempts;
        EXPECT_EQ(fake->calls["C_Initialize"], attempts);
        // Initialise and finalise stay level after each failure, 1 and 1, then 2 and 2, so no
        // failed attempt leaves the library initialised.
        EXPECT_EQ(fake->calls["C_Finalize"], attempts);
    }
    std::unique_ptr<PKCS11Manager> manager = connect(fake.path());
    EXPECT_EQ(fake->calls["C_Initialize"], 3);
    // This id needs more than 32 bits, and its low 32 bits are 1, itself an id used above, so ids
    // have to keep the full width of unsigned long.
    std::unique_ptr<TRVSlotManager> slot(manager->getSlotManager(0x100000001ul, 0));
    EXPECT_NE(slot, nullptr);
}

TEST_F(ManagerTest, SlotsAndInformationFields)
{
    fake->slots.clear();
    // Description filled to all 32 bytes, no NUL; manufacturer blank-padded.
    std::memset(fake->info.libraryDescription, 'd', sizeof fake->info.libraryDescription);
    fake->info.libraryVersion = {1, 0};
    fake->info.cryptokiVersion = {2, 1};
    std::unique_ptr<PKCS11Manager> manager = connect(fake.path());
    // With no NUL in the field, the text has to be cut at 32 characters, or it would run on into
    // the library version that follows it in CK_INFO.
    EXPECT_EQ(std::string(manager->getLibraryDescription().c_str()), std::string(32, 'd'));
    EXPECT_EQ(std::string(manager->getManufacturer().c_str()), "Fake" + std::string(28, ' '));
    EXPECT_EQ(std::string(manager->getVersion().c_str()), "Cryptoki version: 2.1  Library version: 1.0");
    EXPECT_EQ(manager->getSlotCount(), 0u);
    // With the slot list empty, even id 0 is refused. The exception is of the PKCS #11 class
    // although its code is a general one.
    try {
        manager->getSlotManager(0, 0);
        ADD_FAILURE() << "no slot";
    } catch (const TRVPKCS11Exception& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(std::string(e.getMessage().c_str()), "Invalid Slot Id");
    }
    EXPECT_TRUE(manager->isKindOf("PKCS11Manager"));
    EXPECT_TRUE(manager->isKindOf("TRVPKCS11Manager"));
    EXPECT_EQ(std::string(manager->getInstanceName().c_str()), "PKCS11Manager");
}

}  // namespace
