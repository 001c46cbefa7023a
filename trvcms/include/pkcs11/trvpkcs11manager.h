// One vendor PKCS #11 library with its slots, as the PKCS #11 plug-in
// implements it.  connectPKCS11 loads that plug-in through the registry and
// asks it for a manager of the named library.
#ifndef TRVPKCS11MANAGER_H
#define TRVPKCS11MANAGER_H

#include "trvclassidentity.h"
#include "trvslotmanager.h"
#include "trvstring.h"

#include <vector>

class TRV_EXPORT TRVPKCS11Manager
{
public:
    TRVPKCS11Manager() = default;
    virtual ~TRVPKCS11Manager();

    // A new manager over the same loaded library, owned by the caller.
    virtual TRVPKCS11Manager* duplicate() const = 0;
    // A new slot manager, owned by the caller; session type 0 opens
    // read-only sessions, any other value read/write ones.
    virtual TRVSlotManager* getSlotManager(unsigned long slotId, unsigned int sessionType) = 0;
    // Every slot of the library, with or without a token.
    virtual unsigned int getSlotCount() = 0;
    // Fills the list with every slot id in the library's order; returns 0.
    virtual int getSlotList(std::vector<unsigned long>& slotList) = 0;
    // The 32-character fields of the library information.
    virtual TRVString getLibraryDescription() = 0;
    virtual TRVString getManufacturer() = 0;
    // The name the manager was connected with.
    virtual TRVString getDllName() = 0;
    // "Cryptoki version: M.m  Library version: M.m".
    virtual TRVString getVersion() = 0;

    TRV_DECLARE_ROOT_IDENTITY();

    // A new manager of the vendor library, owned by the caller.  A plug-in
    // that cannot be loaded raises 571011; one that registers no factory,
    // or whose factory answers null, raises TRVPKCS11Exception 577001.  The
    // plug-in's own failures pass through.
    static TRVPKCS11Manager* connectPKCS11(const TRVString& libraryName);

    // For implementations.  The getVersion text of the Cryptoki and library
    // versions of the library information, each part in decimal.
    static TRVString versionText(unsigned char cryptokiMajor, unsigned char cryptokiMinor,
                                 unsigned char libraryMajor, unsigned char libraryMinor);
    // A blank-padded, unterminated text field of PKCS #11 (description,
    // manufacturer, token label) as its 32 characters, padding included;
    // nothing past them is read.
    static TRVString fieldText(const unsigned char (&field)[32]);

protected:
    TRVPKCS11Manager(const TRVPKCS11Manager&) = default;
    TRVPKCS11Manager& operator=(const TRVPKCS11Manager&) = default;
};

#endif
