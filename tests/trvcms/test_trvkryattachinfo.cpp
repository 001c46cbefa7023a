/*
 * Checks the attach descriptor classes nested in TRVKRYAttachInfo: the class names they report and
 * accept, the values their getters and setters keep, and what becomes of the PINs and passwords
 * they hold. Small converters between byte vectors and TRVBuffer let the tests compare contents,
 * while comparing getValue() pointers shows whether two descriptors share storage. The wipe test
 * depends on order: the caller's buffers exist before recording starts, and the descriptors are
 * destroyed before the recorder is asked what was freed.
 */
#include "recordingmemory.h"
#include "trvkryattachinfo.h"
#include "trvkryexception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Info = TRVKRYAttachInfo;
using Bytes = std::vector<unsigned char>;

// A long, distinctive run of bytes, so that finding it in a freed block points to an unwiped copy
// and not to chance.
const Bytes s_pin = {'9', '8', '7', '6', '5', '4', '3', '2', '1', '0', 'p', 'i', 'n'};
const Bytes s_password = {'c', 's', 'p', '-', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};

TRVBuffer bufferOf(const Bytes& bytes)
{
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.data());
}

// Copies by pointer and length, so two buffers can be compared by content even when they lie at
// different addresses.
Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

// Every descriptor is asked about each of these names, so a name missing from a case's accepted
// list is tested as a refusal.
const char* const s_names[] = {
    "TRVKRYAttachInfo::OBJECT", "TRVKRYAttachInfo::SOFTWARE", "TRVKRYAttachInfo::PKCS11",
    "TRVKRYAttachInfo::CDSA_CSP", "TRVKRYAttachInfo::NQV_SOFTWARE_CSP",
};

struct IdentityCase
{
    std::function<std::unique_ptr<Info::OBJECT>()> make;
    TRVString className;
    // Kept apart from className because a duplicate need not have the class of its source.
    TRVString duplicateName;
    std::vector<std::string> accepted;
};

TEST(TRVKRYAttachInfo, IdentityOfEachDescriptorAndItsDuplicate)
{
    const IdentityCase cases[] = {
        {[] { return std::unique_ptr<Info::OBJECT>(new Info::SOFTWARE); }, Info::SOFTWARE::getClassName(),
         "TRVKRYAttachInfo::SOFTWARE", {"TRVKRYAttachInfo::SOFTWARE", "TRVKRYAttachInfo::OBJECT"}},
        {[] { return std::unique_ptr<Info::OBJECT>(new Info::PKCS11("libsofthsm2.so", 3, TRVBuffer())); },
         Info::PKCS11::getClassName(), "TRVKRYAttachInfo::PKCS11",
         {"TRVKRYAttachInfo::PKCS11", "TRVKRYAttachInfo::OBJECT"}},
        {[] { return std::unique_ptr<Info::OBJECT>(new Info::CDSA_CSP(TRVBuffer(), TRVBuffer(), TRVBuffer())); },
         Info::CDSA_CSP::getClassName(), "TRVKRYAttachInfo::CDSA_CSP",
         {"TRVKRYAttachInfo::CDSA_CSP", "TRVKRYAttachInfo::OBJECT"}},
        // Its duplicate is a CDSA_CSP.
        {[] { return std::unique_ptr<Info::OBJECT>(new Info::NQV_SOFTWARE_CSP); },
         Info::NQV_SOFTWARE_CSP::getClassName(), "TRVKRYAttachInfo::CDSA_CSP",
         {"TRVKRYAttachInfo::NQV_SOFTWARE_CSP", "TRVKRYAttachInfo::CDSA_CSP", "TRVKRYAttachInfo::OBJECT"}},
    };
    for (const IdentityCase& c : cases) {
        std::unique_ptr<Info::OBJECT> info = c.make();
        // duplicate() hands back a raw pointer that the caller owns, hence the unique_ptr around
        // it.
        std::unique_ptr<Info::OBJECT> copy(info->duplicate());
        EXPECT_EQ(info->getInstanceName(), c.className);
        EXPECT_EQ(copy->getInstanceName(), c.duplicateName);
        for (const char* name : s_names) {
            // The list holds std::string, so find compares the text of the names and not their
            // pointers.
            bool accepted = std::find(c.accepted.begin(), c.accepted.end(), name) != c.accepted.end();
            EXPECT_EQ(info->isKindOf(name), accepted) << c.className << " as " << name;
        }
        // The qualified calls bypass virtual dispatch, so the base class's own answers are tested
        // on an object of a derived class.
        EXPECT_TRUE(info->OBJECT::isKindOf("TRVKRYAttachInfo::OBJECT"));
        EXPECT_EQ(info->OBJECT::getInstanceName(), Info::OBJECT::getClassName());
    }
    EXPECT_EQ(Info::OBJECT::getClassName(), TRVString("TRVKRYAttachInfo::OBJECT"));
    EXPECT_EQ(Info::CDSA_CSP::getClassName(), TRVString("TRVKRYAttachInfo::CDSA_CSP"));
}

TEST(TRVKRYAttachInfo, Pkcs11Values)
{
    Info::PKCS11 info("libsofthsm2.so", 7, bufferOf(s_pin));
    EXPECT_EQ(info.getDllName(), TRVString("libsofthsm2.so"));
    EXPECT_EQ(info.getSlotId(), 7u);
    EXPECT_EQ(bytesOf(info.getPin()), s_pin);

    std::unique_ptr<Info::OBJECT> dup(info.duplicate());
    auto& copy = static_cast<Info::PKCS11&>(*dup);
    EXPECT_EQ(copy.getDllName(), info.getDllName());
    EXPECT_EQ(copy.getSlotId(), 7u);
    // Equal addresses, not just equal bytes, are what prove the sharing.
    EXPECT_EQ(copy.getPin().getValue(), info.getPin().getValue()) << "duplicates share the PIN";

    // Since the storage is shared, setPin() must give the copy a new buffer; emptying the old one
    // in place would also change info.
    copy.setPin(TRVBuffer());
    EXPECT_EQ(copy.getPin().getLength(), 0u);
    EXPECT_EQ(bytesOf(info.getPin()), s_pin);

    info.setDllName("other.so");
    // The largest id that fits in 32 bits must still be accepted.
    info.setSlotId(0xFFFFFFFFul);
    EXPECT_EQ(info.getDllName(), TRVString("other.so"));
    EXPECT_EQ(info.getSlotId(), 0xFFFFFFFFu);

    Info::PKCS11 noPin("x.so", 0, TRVBuffer());
    EXPECT_EQ(noPin.getPin().getLength(), 0u);
}

// A slot id that 32 bits cannot hold is refused, never cut to the id of
// another slot (0x100000001 would become slot 1).
TEST(TRVKRYAttachInfo, SlotIdBeyond32BitsIsRefused)
{
    Info::PKCS11 info("x.so", 5, TRVBuffer());
    try {
        info.setSlotId(0x100000001ul);
        FAIL() << "no exception";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
    }
    // A refused setter leaves the earlier id, 5, in place.
    EXPECT_EQ(info.getSlotId(), 5u);
    try {
        Info::PKCS11 wide("x.so", 0x100000001ul, TRVBuffer());
        FAIL() << "made with slot " << wide.getSlotId();
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
    }
}

TEST(TRVKRYAttachInfo, CdsaValues)
{
    Info::CDSA_CSP info(TRVBuffer(TRVString("guid")), TRVBuffer(TRVString("user")), bufferOf(s_password));
    EXPECT_EQ(info.getGUID(), TRVBuffer(TRVString("guid")));
    EXPECT_EQ(info.getLoginUserID(), TRVBuffer(TRVString("user")));
    EXPECT_EQ(bytesOf(info.getLoginPassword()), s_password);
    info.setGUID(TRVBuffer(TRVString("g2")));
    info.setLoginUserID(TRVBuffer(TRVString("u2")));
    info.setLoginPassword(TRVBuffer(TRVString("p2")));
    EXPECT_EQ(info.getGUID(), TRVBuffer(TRVString("g2")));
    EXPECT_EQ(info.getLoginUserID(), TRVBuffer(TRVString("u2")));
    EXPECT_EQ(info.getLoginPassword(), TRVBuffer(TRVString("p2")));

    Info::NQV_SOFTWARE_CSP nqv;
    EXPECT_EQ(nqv.getGUID().getLength() + nqv.getLoginUserID().getLength() + nqv.getLoginPassword().getLength(), 0u);
}

// The descriptors keep PINs and passwords in storage of their own that is
// wiped when the last descriptor sharing it lets go; the caller's buffer is
// not touched.
TEST(TRVKRYAttachInfo, PinsAndPasswordsAreWipedOnRelease)
{
    // The caller's buffers are not recorded: they are the caller's to wipe.
    TRVBuffer pin = bufferOf(s_pin);
    TRVBuffer password = bufferOf(s_password);
    // Recording starts only after pin and password are allocated; moved up, it would count the
    // caller's buffers too.
    trvtest::RecordingMemory memory;
    {
        Info::PKCS11 info("x.so", 1, pin);
        Info::CDSA_CSP csp(TRVBuffer(), TRVBuffer(), password);
        // Shares the PIN storage of info. Locals die in reverse order, so dup lets go first and
        // info, as the last holder, has to wipe.
        std::unique_ptr<Info::OBJECT> dup(info.duplicate());
        Info::PKCS11 replaced("x.so", 1, pin);
        // Replacing a PIN gives up the old storage while the descriptor lives on, a second way to
        // release it besides destruction.
        replaced.setPin(TRVBuffer(TRVString("new")));
        csp.setLoginPassword(password);
    }
    // Guards the checks below: had nothing been recorded as freed, finding no PIN there would
    // prove nothing.
    EXPECT_NE(memory.freedCount(), 0u);
    EXPECT_EQ(memory.liveCount(), 0u);
    EXPECT_FALSE(memory.freedHolding(s_pin));
    EXPECT_FALSE(memory.freedHolding(s_password));
}

TEST(TRVKRYAttachInfo, CallersPinStaysReadable)
{
    TRVBuffer pin = bufferOf(s_pin);
    {
        Info::PKCS11 info("x.so", 1, pin);
    }
    EXPECT_EQ(bytesOf(pin), s_pin);
}

} // namespace
