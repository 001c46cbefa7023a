/*
 * PKCS11SlotHandle: a copy of a slot's SlotManager together with a library
 * manager of the slot's library, which keeps the library loaded, so that
 * its holder (the token's algorithm factory and every algorithm object it
 * makes) can use the slot for as long as it lives, whatever became of the
 * managers and slot handles it was made from.
 */
#ifndef PKCS11SLOTHANDLE_H
#define PKCS11SLOTHANDLE_H

#include <memory>

class PKCS11Manager;
class SlotManager;

class PKCS11SlotHandle
{
public:
    // Joins the slot's library by its name; the slot must be of a library
    // that some manager holds.
    explicit PKCS11SlotHandle(const SlotManager& slot);
    PKCS11SlotHandle(const PKCS11Manager& manager, const SlotManager& slot);
    ~PKCS11SlotHandle();
    PKCS11SlotHandle(const PKCS11SlotHandle&) = delete;
    PKCS11SlotHandle& operator=(const PKCS11SlotHandle&) = delete;

    SlotManager& operator*() const { return *m_slot; }
    SlotManager* operator->() const { return m_slot.get(); }
    PKCS11Manager& getManager() const { return *m_manager; }

    // A new manager of the slot's library, joined by its name.
    static std::unique_ptr<PKCS11Manager> libraryOf(const SlotManager& slot);

private:
    // Declared first, so the slot copy goes before the library it uses.
    std::unique_ptr<PKCS11Manager> m_manager;
    std::unique_ptr<SlotManager> m_slot;
};

#endif
