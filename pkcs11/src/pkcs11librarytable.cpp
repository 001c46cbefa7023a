#include "pkcs11librarytable.h"

#include "pkcs11client.h"
#include "slotmanager.h"

#include <dlfcn.h>

PKCS11LibraryTable& PKCS11LibraryTable::instance()
{
    static PKCS11LibraryTable table;
    return table;
}

// No other thread runs in the plug-in while it unloads.
PKCS11LibraryTable::~PKCS11LibraryTable()
{
    for (PKCS11LibraryInfo& entry : m_entries)
        release(entry);
}

PKCS11LibraryInfo* PKCS11LibraryTable::find(const TRVString& dllName)
{
    for (PKCS11LibraryInfo& entry : m_entries)
        if (entry.dllName.compare(dllName) == 0)
            return &entry;
    return nullptr;
}

PKCS11LibraryInfo& PKCS11LibraryTable::add(const TRVString& dllName, const std::shared_ptr<PKCS11Client>& client)
{
    m_entries.push_back(PKCS11LibraryInfo{dllName, client, PKCS11SlotManagerMap(), 1});
    return m_entries.back();
}

// RTLD_NOLOAD opens nothing new: it answers the handle of a library that is
// loaded already, under whatever name it was loaded.
std::shared_ptr<PKCS11Client> PKCS11LibraryTable::loadedClient(const TRVString& dllName) const
{
    void* handle = dllName.length() != 0 ? dlopen(dllName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) : nullptr;
    if (handle == nullptr)
        return nullptr;
    std::shared_ptr<PKCS11Client> found;
    for (const PKCS11LibraryInfo& entry : m_entries)
        if (entry.client->getLibraryHandle() == handle)
            found = entry.client;
    dlclose(handle);
    return found;
}

void PKCS11LibraryTable::remove(PKCS11LibraryInfo& entry)
{
    release(entry);
    m_entries.remove_if([&entry](const PKCS11LibraryInfo& e) { return &e == &entry; });
}

// Slot managers first, so that their sessions can still be closed.
void PKCS11LibraryTable::release(PKCS11LibraryInfo& entry)
{
    while (!entry.slotManagers.empty()) {
        delete entry.slotManagers.begin()->second;
        entry.slotManagers.erase(entry.slotManagers.begin());
    }
    entry.client.reset();
}
