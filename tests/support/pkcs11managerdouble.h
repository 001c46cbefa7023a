// A PKCS #11 manager double behind the core's test token plug-in
// (libtrvtesttoken.so, registered under "trvpkcs11"), for tests of what a
// caller does with the slots and tokens of a Cryptoki library without one:
// the slots, and which of them hold a token, are the test's to set.
//
//   trvtest::TokenDouble::install({{1, true}, {2, false}});
//   ... connectPKCS11("any name") answers a manager of these slots ...
//   trvtest::TokenDouble::journal().events  // "connect <name>", "slot <id>",
//                                           // "provider <id>"
//
// A slot id in failingSlots raises 577003 when its provider is asked for.
// Every manager, slot manager and provider counts itself while it lives, so
// a test sees what was released.  Calls no test expects raise 571004.
#ifndef TRVTEST_PKCS11MANAGERDOUBLE_H
#define TRVTEST_PKCS11MANAGERDOUBLE_H

#include "trvexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvlibrarymanager.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11exception.h"
#include "trvpkcs11manager.h"
#include "trvslotmanager.h"
#include "trvtestplugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trvtest {

// Plays a whole Cryptoki library in memory, driven by one shared journal. A test calls install,
// which resets the journal and hooks connect into the plug-in's probe; connecting then yields a
// Manager, which hands out a SlotManager for a listed slot, which in turn hands out a Provider.
// Each step of that path appends an event, and the constructors and destructors keep the live
// counts. Settings such as failingSlots and refuseConnect belong after install, since install
// wipes them.
class TokenDouble {
public:
    // tokenPresent is merely what isTokenPresent answers. A slot without a token still yields a
    // provider unless its id is also in failingSlots.
    struct Slot {
        unsigned long id;
        bool tokenPresent;
    };
    // Holds both the test's settings and what the doubles record, so one assignment in install
    // resets the two together. Nothing here is locked, so use it from one thread at a time.
    struct Journal {
        std::vector<Slot> slots;
        std::vector<unsigned long> failingSlots;
        bool refuseConnect = false;
        std::vector<std::string> events;
        int liveManagers = 0;
        int liveSlotManagers = 0;
        int liveProviders = 0;
    };

    // The static local is created on first use and returned by reference, so a test can change the
    // settings between calls and the doubles see the change.
    static Journal& journal()
    {
        static Journal j;
        return j;
    }

    // Loads the test token plug-in (once) and makes its factory answer
    // managers of these slots; clears the journal.
    static void install(const std::vector<Slot>& slots)
    {
        // The ASSERT macros return from install alone, not from the test that called it. After
        // such a failure the journal still holds its earlier contents, so a caller that must stop
        // has to check for the fatal failure itself.
        ASSERT_NE(TRVLibraryManager::loadLibrary("trvpkcs11", "trvtesttoken.dll"), nullptr);
        TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvtesttoken.so");
        ASSERT_NE(probe, nullptr);
        probe->answer = &connect;
        // The live counts restart at 0 here. Objects from an earlier install must be gone by now,
        // or their destructors would take the new counts below zero.
        journal() = Journal();
        journal().slots = slots;
    }

    // Being noreturn lets the overrides below have a result type and yet no return statement. The
    // line number in the exception is that of this throw, so what is the part that tells which
    // call was refused.
    [[noreturn]] static void refuse(const char* what)
    {
        throw TRVException("tests/support/pkcs11managerdouble", __LINE__, 571004, what);
    }

    // A provider that offers nothing.
    class Provider : public TRVKRYAlgorithmFactory {
    public:
        explicit Provider(unsigned long slot) : m_slot(slot) { ++journal().liveProviders; }
        // Written out because an implicit copy constructor would not count the copy, while the
        // destructor would still subtract it: one original and one copy would end at -1 instead of
        // 0.
        Provider(const Provider& other) : TRVKRYAlgorithmFactory(other), m_slot(other.m_slot)
        {
            ++journal().liveProviders;
        }
        ~Provider() override { --journal().liveProviders; }
        TRVKRYAlgorithmFactory* duplicate() const override { return new Provider(*this); }
        unsigned long slot() const { return m_slot; }

    private:
        unsigned long m_slot;
    };

    // Answers for a single slot: presence, login and provider work, and nearly everything else
    // refuses. The copy constructor counts for the same reason as in Provider.
    class SlotManager : public TRVSlotManager {
    public:
        // Keeps its own copy of the slot, so a later change to journal().slots does not reach a
        // slot manager already handed out; the list of failing slots, by contrast, is read at each
        // call.
        explicit SlotManager(const Slot& slot) : m_slot(slot) { ++journal().liveSlotManagers; }
        SlotManager(const SlotManager& other) : TRVSlotManager(other), m_slot(other.m_slot)
        {
            ++journal().liveSlotManagers;
        }
        ~SlotManager() override { --journal().liveSlotManagers; }

        TRVSlotManager* duplicate() const override { return new SlotManager(*this); }
        bool isTokenPresent() override { return m_slot.tokenPresent; }
        TRVKRYAlgorithmFactory* getTRVKRYAlgorithmFactory() override
        {
            const std::vector<unsigned long>& failing = journal().failingSlots;
            // The throw comes before the event is recorded. With failingSlots {2}, asking slot 2
            // leaves no "provider 2" in the journal, whereas slot 1 adds "provider 1" and returns
            // a new object for the caller to release.
            if (std::find(failing.begin(), failing.end(), m_slot.id) != failing.end())
                throw TRVPKCS11Exception("tests/support/pkcs11managerdouble", __LINE__, 577003, "no token");
            journal().events.push_back("provider " + std::to_string(m_slot.id));
            return new Provider(m_slot.id);
        }
        // Accepts whatever password it is given and records just the word "login", without the
        // slot or the password.
        void login(const TRVBuffer&) override { journal().events.push_back("login"); }

        bool isReadOnly() override { refuse("isReadOnly"); }
        // Answers true for every slot and does not change after login, as the double keeps no
        // login state.
        bool isLogInRequired() override { return true; }
        Iterator* getKeyIterator() override { refuse("getKeyIterator"); }
        Iterator* getCertIterator() override { refuse("getCertIterator"); }
        Iterator* getKeyCertIterator() override { refuse("getKeyCertIterator"); }
        TRVKeyItem* getNextKeyItem(Iterator&) override { refuse("getNextKeyItem"); }
        TRVCertItem* getNextCertItem(Iterator&) override { refuse("getNextCertItem"); }
        TRVKeyCertItem* getNextKeyCertItem(Iterator&) override { refuse("getNextKeyCertItem"); }
        // The overloads of one operation share one text, so a refusal names the operation but not
        // which index type was used.
        TRVKeyItem* getItem(KeyUniqueIndex, const asn_object&) override { refuse("getItem"); }
        TRVCertItem* getItem(CertUniqueIndex, const asn_object&) override { refuse("getItem"); }
        TRVKeyCertItem* getItem(KeyCertUniqueIndex, const asn_object&) override { refuse("getItem"); }
        TRVKeyItemContainer* getItems(KeyMultiIndex, const asn_object&) override { refuse("getItems"); }
        TRVCertItemContainer* getItems(CertMultiIndex, const asn_object&) override { refuse("getItems"); }
        TRVKeyCertItemContainer* getItems(KeyCertMultiIndex, const asn_object&) override { refuse("getItems"); }
        unsigned int getItemCount(KeyMultiIndex, const asn_object&) override { refuse("getItemCount"); }
        unsigned int getItemCount(CertMultiIndex, const asn_object&) override { refuse("getItemCount"); }
        unsigned int getItemCount(KeyCertMultiIndex, const asn_object&) override { refuse("getItemCount"); }
        bool insertItem(const TRVKeyItem&) override { refuse("insertItem"); }
        bool insertItem(const TRVCertItem&) override { refuse("insertItem"); }
        bool insertItem(const TRVKeyCertItem&) override { refuse("insertItem"); }
        bool updateItem(const TRVKeyItem&, const TRVKeyItem&) override { refuse("updateItem"); }
        bool updateItem(const TRVCertItem&, const TRVCertItem&) override { refuse("updateItem"); }
        bool updateItem(const TRVKeyCertItem&, const TRVKeyCertItem&) override { refuse("updateItem"); }
        bool deleteItem(const TRVKeyItem&) override { refuse("deleteItem"); }
        bool deleteItem(const TRVCertItem&) override { refuse("deleteItem"); }
        bool deleteItem(const TRVKeyCertItem&) override { refuse("deleteItem"); }
        bool deleteItem(KeyUniqueIndex, const asn_object&) override { refuse("deleteItem"); }
        bool deleteItem(CertUniqueIndex, const asn_object&) override { refuse("deleteItem"); }
        bool deleteItem(KeyCertUniqueIndex, const asn_object&) override { refuse("deleteItem"); }
        std::pair<int32_t, int32_t> deleteItems(KeyMultiIndex, const asn_object&) override { refuse("deleteItems"); }
        std::pair<int32_t, int32_t> deleteItems(CertMultiIndex, const asn_object&) override { refuse("deleteItems"); }
        std::pair<int32_t, int32_t> deleteItems(KeyCertMultiIndex, const asn_object&) override
        {
            refuse("deleteItems");
        }
        TRVKeyItem* generateRSAKeyPair(unsigned int) override { refuse("generateRSAKeyPair"); }
        TRVKeyItem* generateDSAKeyPair(unsigned int) override { refuse("generateDSAKeyPair"); }
        void logout() override { refuse("logout"); }
        void setPassword(const TRVBuffer&, const TRVBuffer&) override { refuse("setPassword"); }
        void setSessionType(unsigned int) override { refuse("setSessionType"); }
        TRVString getLabel() override { refuse("getLabel"); }

    private:
        Slot m_slot;
    };

    // Looks its slots up in the journal at each call instead of keeping a copy, so a manager
    // already connected follows changes to the slot list.
    class Manager : public TRVPKCS11Manager {
    public:
        explicit Manager(const std::string& library) : m_library(library) { ++journal().liveManagers; }
        Manager(const Manager& other) : TRVPKCS11Manager(other), m_library(other.m_library)
        {
            ++journal().liveManagers;
        }
        ~Manager() override { --journal().liveManagers; }

        TRVPKCS11Manager* duplicate() const override { return new Manager(*this); }
        TRVSlotManager* getSlotManager(unsigned long slotId, unsigned int) override
        {
            // Recorded before the search, so a request for an unknown id shows up too: with slots
            // 1 and 2, asking for 7 leaves "slot 7" and then raises 571002. If an id is listed
            // twice, the first entry answers.
            journal().events.push_back("slot " + std::to_string(slotId));
            for (const Slot& slot : journal().slots) {
                if (slot.id == slotId)
                    return new SlotManager(slot);
            }
            throw TRVPKCS11Exception("tests/support/pkcs11managerdouble", __LINE__, 571002, "Invalid Slot Id");
        }
        unsigned int getSlotCount() override { return static_cast<unsigned int>(journal().slots.size()); }
        // Replaces the contents of list with all slot ids in the test's order, whether or not they
        // hold a token. The result is always 0.
        int getSlotList(std::vector<unsigned long>& list) override
        {
            list.clear();
            for (const Slot& slot : journal().slots)
                list.push_back(slot.id);
            return 0;
        }
        TRVString getLibraryDescription() override { return TRVString("Token double"); }
        TRVString getManufacturer() override { return TRVString("Test support"); }
        TRVString getDllName() override { return TRVString(m_library.c_str()); }
        TRVString getVersion() override { return versionText(2, 40, 1, 0); }

    private:
        std::string m_library;
    };

private:
    // Called through the probe with an untyped pointer, which has to point to a
    // TRVPKCS11ConnectInfo because the cast checks nothing.
    static void* connect(void* argument)
    {
        const auto* info = static_cast<const TRVPKCS11ConnectInfo*>(argument);
        // Built from pointer and length, so the name does not depend on a terminating zero.
        const std::string library(info->getDLLName().data(), info->getDLLName().length());
        journal().events.push_back("connect " + library);
        // A refusal is a null result, not an exception, and the "connect" event is already in the
        // journal by then.
        return journal().refuseConnect ? nullptr : new Manager(library);
    }
};

}  // namespace trvtest

#endif
