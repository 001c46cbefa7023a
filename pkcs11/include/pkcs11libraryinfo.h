/*
 * PKCS11LibraryInfo: one entry of the library table, for one vendor library
 * name: the library's client and a SlotManager for each slot that the
 * library listed when the entry was made.  Entries of two names that the
 * dynamic loader resolves to one library (a symlink and its target) share
 * one client.
 */
#ifndef PKCS11LIBRARYINFO_H
#define PKCS11LIBRARYINFO_H

#include "pkcs11types.h"
#include "trvstring.h"

#include <cstdint>
#include <map>
#include <memory>

class PKCS11Client;
class SlotManager;

typedef std::map<CK_SLOT_ID, SlotManager*> PKCS11SlotManagerMap;

struct PKCS11LibraryInfo
{
    // The name as the connect info gave it, compared exactly.
    TRVString dllName;
    std::shared_ptr<PKCS11Client> client;
    // Owned by the entry, deleted in ascending slot order before the client.
    PKCS11SlotManagerMap slotManagers;
    // The PKCS11Manager objects on this entry.
    int32_t useCount;
};

#endif
