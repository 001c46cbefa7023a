/*
 * PKCS11Manager: a handle on one vendor library of the library table.  The
 * first manager of a name loads and initialises the library and makes a
 * SlotManager for each of its slots; later managers of the name (copies
 * among them) share that entry; the last one to go deletes the slot
 * managers and releases the library.  A name that the dynamic loader
 * resolves to a library already loaded by another entry (a symlink and its
 * target) shares that entry's client.
 */
#ifndef PKCS11MANAGER_H
#define PKCS11MANAGER_H

#include "pkcs11libraryinfo.h"
#include "trvclassidentity.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11manager.h"

#include <memory>

class PKCS11Client;

class PKCS11Manager : public TRVPKCS11Manager
{
public:
    explicit PKCS11Manager(const TRVPKCS11ConnectInfo& connectInfo);
    PKCS11Manager(const PKCS11Manager& other);
    ~PKCS11Manager() override;

    TRVPKCS11Manager* duplicate() const override;
    // A new copy of the slot's cached SlotManager, with the session type
    // set for every copy of the slot; 571002 "Invalid Slot Id" for a slot
    // the library did not list when it was loaded.
    TRVSlotManager* getSlotManager(unsigned long slotId, unsigned int sessionType) override;
    // Every slot, with a token or without.
    unsigned int getSlotCount() override;
    int getSlotList(std::vector<unsigned long>& slotList) override;
    // The library information's text up to its first NUL, blank padding kept.
    TRVString getLibraryDescription() override;
    TRVString getManufacturer() override;
    TRVString getDllName() override;
    TRVString getVersion() override;

    TRV_DECLARE_IDENTITY();

    // The entry's client; not the caller's.
    PKCS11Client* getClient() const;

private:
    struct Attributes
    {
        TRVString dllName;
        PKCS11Client* client = nullptr;
        PKCS11SlotManagerMap* slotManagers = nullptr;
    };

    PKCS11Manager& operator=(const PKCS11Manager&) = delete;

    void attachLibrary(const TRVString& dllName);
    void fillEntry(PKCS11LibraryInfo& entry);
    void unloadLibrary();
    void point(PKCS11LibraryInfo& entry);

    std::unique_ptr<Attributes> m_attributes;
};

#endif
