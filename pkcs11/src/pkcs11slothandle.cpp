/*
 * Pairs a copy of a slot manager with a library manager of its own, which keeps the slot's library
 * counted in the library table, and so loaded, for as long as the handle exists.
 */
#include "pkcs11slothandle.h"

#include "pkcs11manager.h"
#include "slotmanager.h"
#include "trvpkcs11connectinfo.h"

PKCS11SlotHandle::PKCS11SlotHandle(const SlotManager& slot)
    : m_manager(libraryOf(slot)), m_slot(new SlotManager(slot))
{
}

PKCS11SlotHandle::PKCS11SlotHandle(const PKCS11Manager& manager, const SlotManager& slot)
    : m_manager(new PKCS11Manager(manager)), m_slot(new SlotManager(slot))
{
}

PKCS11SlotHandle::~PKCS11SlotHandle() = default;

std::unique_ptr<PKCS11Manager> PKCS11SlotHandle::libraryOf(const SlotManager& slot)
{
    TRVPKCS11ConnectInfo library;
    library.setDLLName(TRVConstString(slot.getLibraryName()));
    return std::unique_ptr<PKCS11Manager>(new PKCS11Manager(library));
}
