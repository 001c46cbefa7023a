/*
 * PKCS11LibraryTable: the process-wide table of loaded vendor libraries
 * (gPKCS11LibraryVector) and the mutex that serialises making, joining,
 * leaving and removing its entries (gPKCS11LibraryMutex).  Entries keep
 * their address while they are in the table.
 *
 * What is still in the table when the plug-in unloads is released as the
 * last manager would release it: slot sessions closed, libraries finalised
 * and closed.
 */
#ifndef PKCS11LIBRARYTABLE_H
#define PKCS11LIBRARYTABLE_H

#include "pkcs11libraryinfo.h"
#include "trvmutex.h"

#include <list>

class PKCS11LibraryTable
{
public:
    // Made on first use; the plug-in makes it as it loads, after its
    // registration, so that it goes before the registration at unload.
    static PKCS11LibraryTable& instance();

    ~PKCS11LibraryTable();
    PKCS11LibraryTable(const PKCS11LibraryTable&) = delete;
    PKCS11LibraryTable& operator=(const PKCS11LibraryTable&) = delete;

    // Everything below is called with the mutex held.
    TRVMutex& mutex() { return m_mutex; }
    // The entry of the name, or null.
    PKCS11LibraryInfo* find(const TRVString& dllName);
    // A new entry with useCount 1 and no slot managers.
    PKCS11LibraryInfo& add(const TRVString& dllName, const std::shared_ptr<PKCS11Client>& client);
    // The client of an entry whose library the name opens, when one is
    // loaded already: null when the name is not loaded, or loaded by no
    // entry of the table.
    std::shared_ptr<PKCS11Client> loadedClient(const TRVString& dllName) const;
    // Deletes the entry's slot managers in ascending slot order, then lets
    // go of its client, and removes the entry.
    void remove(PKCS11LibraryInfo& entry);

private:
    PKCS11LibraryTable() = default;

    static void release(PKCS11LibraryInfo& entry);

    std::list<PKCS11LibraryInfo> m_entries;
    TRVMutex m_mutex;
};

#endif
