/*
 * Connects a manager object to a PKCS#11 library through the process-wide library table. Managers
 * naming the same library share one table entry with its client and slot managers, and a use count
 * in the entry decides when the library is released. Attaching and detaching run under the table's
 * mutex; in between, the manager works through pointers into the entry. The first manager for a
 * name creates the entry and fills its slot map, later ones only raise the count.
 */
#include "pkcs11manager.h"

#include "pkcs11client.h"
#include "pkcs11librarytable.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kUnit[] = "pkcs11/src/pkcs11manager";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, name)

// A text field of CK_INFO up to its first NUL, at most its 32 bytes.
TRVString infoText(const unsigned char (&field)[32])
{
    const char* text = reinterpret_cast<const char*>(field);
    // strnlen stops at 32, so a field without a NUL yields 32 characters, and one with a NUL at
    // index 10 yields 10. Trailing blanks are kept.
    return TRVString(text, static_cast<unsigned int>(strnlen(text, sizeof field)));
}

} // namespace

PKCS11Manager::PKCS11Manager(const TRVPKCS11ConnectInfo& connectInfo) : m_attributes(new Attributes)
{
    SCOPE("PKCS11Manager::PKCS11Manager(TRVPKCS11ConnectInfo)");
    attachLibrary(TRVString(connectInfo.getDLLName()));
}

// The copy gets its own Attributes and joins the table entry by name, so it counts as a further
// user and may outlive the original.
PKCS11Manager::PKCS11Manager(const PKCS11Manager& other) : TRVPKCS11Manager(other), m_attributes(new Attributes)
{
    SCOPE("PKCS11Manager::PKCS11Manager(PKCS11Manager)");
    attachLibrary(other.m_attributes->dllName);
}

PKCS11Manager::~PKCS11Manager()
{
    SCOPE("PKCS11Manager::~PKCS11Manager()");
    // An exception must not leave a destructor, so a failed unload is traced at most.
    try {
        // unloadLibrary takes no lock itself; its caller has to hold the table mutex while the
        // count changes.
        TRVMutexLocker lock(&PKCS11LibraryTable::instance().mutex());
        unloadLibrary();
    } catch (const TRVException& failure) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            failure.trace(TRVTRACE_PKCS11, *trace);
    } catch (...) {
    }
}

TRV_DEFINE_IDENTITY(PKCS11Manager, TRVPKCS11Manager, "PKCS11Manager")

void PKCS11Manager::attachLibrary(const TRVString& dllName)
{
    PKCS11LibraryTable& table = PKCS11LibraryTable::instance();
    TRVMutexLocker lock(&table.mutex());
    m_attributes->dllName = dllName;
    if (PKCS11LibraryInfo* entry = table.find(dllName)) {
        ++entry->useCount;
        point(*entry);
        return;
    }
    // The same library may be loaded already under another name. Its client is then shared, while
    // the new name still gets an entry and slot managers of its own.
    std::shared_ptr<PKCS11Client> client = table.loadedClient(dllName);
    if (!client)
        client = std::make_shared<PKCS11Client>(dllName.c_str());
    // A new entry starts with a use count of 1, which stands for this manager.
    PKCS11LibraryInfo& entry = table.add(dllName, client);
    // Must come before fillEntry: listing the slots and building each SlotManager both read the
    // client from m_attributes.
    point(entry);
    try {
        fillEntry(entry);
    } catch (...) {
        // An entry is whole or absent: a half-filled one would keep the
        // library loaded for good and hand later managers a partial slot map.
        table.remove(entry);
        // The constructor fails with this exception, so the destructor will not run; that is why
        // the entry had to be removed here.
        throw;
    }
}

void PKCS11Manager::fillEntry(PKCS11LibraryInfo& entry)
{
    std::vector<unsigned long> slots;
    getSlotList(slots);
    for (const unsigned long slot : slots) {
        std::unique_ptr<SlotManager> slotManager(new SlotManager(this, slot));
        // The map takes ownership only when the insert succeeds. If a slot id is listed twice, the
        // second SlotManager is still held by its unique_ptr and is deleted.
        if (entry.slotManagers.emplace(slot, slotManager.get()).second)
            slotManager.release();
    }
}

// Both pointers are borrowed from the entry and stay valid while this manager is counted in its
// useCount.
void PKCS11Manager::point(PKCS11LibraryInfo& entry)
{
    m_attributes->client = entry.client.get();
    m_attributes->slotManagers = &entry.slotManagers;
}

void PKCS11Manager::unloadLibrary()
{
    SCOPE("PKCS11Manager::unloadLibrary()");
    PKCS11LibraryTable& table = PKCS11LibraryTable::instance();
    PKCS11LibraryInfo* entry = table.find(m_attributes->dllName);
    // With two managers on a library, the first to go lowers the count from 2 to 1 and the entry
    // stays; the second reaches 0 and removes it with its slot managers and its hold on the
    // client.
    if (entry != nullptr && --entry->useCount == 0)
        table.remove(*entry);
}

TRVPKCS11Manager* PKCS11Manager::duplicate() const
{
    SCOPE("PKCS11Manager::duplicate()");
    return new PKCS11Manager(*this);
}

// Hands out a copy that the caller owns. The copy shares its session state with the stored slot
// manager, so the session type set here applies to the other copies too, and takes effect when the
// session is next opened.
TRVSlotManager* PKCS11Manager::getSlotManager(unsigned long slotId, unsigned int sessionType)
{
    SCOPE("PKCS11Manager::getSlotManager()");
    const auto found = m_attributes->slotManagers->find(slotId);
    if (found == m_attributes->slotManagers->end())
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_INVALID_ARGUMENT, "Invalid Slot Id");
    std::unique_ptr<TRVSlotManager> copy(found->second->duplicate());
    copy->setSessionType(sessionType);
    return copy.release();
}

// Asks the client instead of counting the slot map, which is filled once when the entry is made;
// the two can therefore differ.
unsigned int PKCS11Manager::getSlotCount()
{
    SCOPE("PKCS11Manager::getSlotCount()");
    PKCS11SlotList slots;
    m_attributes->client->getSlotList(slots, 0);
    return static_cast<unsigned int>(slots.size());
}

// Appends to whatever slotList already holds, and passes the PKCS#11 return code back as an int.
int PKCS11Manager::getSlotList(std::vector<unsigned long>& slotList)
{
    PKCS11SlotList slots;
    const CK_RV rv = m_attributes->client->getSlotList(slots, 0);
    slotList.insert(slotList.end(), slots.begin(), slots.end());
    return static_cast<int>(rv);
}

TRVString PKCS11Manager::getLibraryDescription()
{
    SCOPE("PKCS11Manager::getLibraryDescription()");
    CK_INFO info;
    m_attributes->client->getInfo(info);
    return infoText(info.libraryDescription);
}

TRVString PKCS11Manager::getManufacturer()
{
    SCOPE("PKCS11Manager::getManufacturer()");
    CK_INFO info;
    m_attributes->client->getInfo(info);
    return infoText(info.manufacturerID);
}

TRVString PKCS11Manager::getDllName()
{
    SCOPE("PKCS11Manager::getDllName()");
    return m_attributes->dllName;
}

TRVString PKCS11Manager::getVersion()
{
    SCOPE("PKCS11Manager::getVersion()");
    CK_INFO info;
    m_attributes->client->getInfo(info);
    return versionText(info.cryptokiVersion.major, info.cryptokiVersion.minor, info.libraryVersion.major,
                       info.libraryVersion.minor);
}

// Owned by the library table entry: the pointer must not be deleted, nor used after the last
// manager of the library is gone.
PKCS11Client* PKCS11Manager::getClient() const
{
    return m_attributes->client;
}
