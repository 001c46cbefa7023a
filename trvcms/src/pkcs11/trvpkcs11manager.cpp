/*
 * Obtains a PKCS #11 manager from a separately loaded library and formats version numbers and
 * fixed-width text fields. Connecting wraps the requested library name in a connect-info object,
 * loads the factory and calls it with that object; a missing factory and a null result raise the
 * same error code.
 */
#include "trvpkcs11manager.h"

#include "trverrorcodes.h"
#include "trvlibrarymanager.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"
#include "trvutility.h"

namespace {

const char kUnit[] = "trvcms/src/trvpkcs11manager";

} // namespace

TRVPKCS11Manager::~TRVPKCS11Manager() = default;
TRV_DEFINE_ROOT_IDENTITY(TRVPKCS11Manager, "TRVPKCS11Manager")

TRVPKCS11Manager* TRVPKCS11Manager::connectPKCS11(const TRVString& libraryName)
{
    TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_DIR, "connectPKCS11");
    TRVPKCS11ConnectInfo info;
    info.setDLLName(TRVConstString(libraryName));

    const TRVLibraryFunction factory = TRVLibraryManager::loadLibrary("trvpkcs11", "trvtoken.dll");
    if (factory == nullptr)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_INVALID_IMPL_LIBRARY, "");
    // The factory gets the address of a local object, which is gone once this method returns.
    void* manager = factory(&info);
    if (manager == nullptr)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_INVALID_IMPL_LIBRARY, "");
    // The cast from void* is unchecked, so the factory must return a pointer made from exactly
    // this base type.
    return static_cast<TRVPKCS11Manager*>(manager);
}

TRVString TRVPKCS11Manager::versionText(unsigned char cryptokiMajor, unsigned char cryptokiMinor,
                                        unsigned char libraryMajor, unsigned char libraryMinor)
{
    TRVString text("Cryptoki version: ");
    text += TRVUtility::numToString(cryptokiMajor);
    text += ".";
    text += TRVUtility::numToString(cryptokiMinor);
    text += "  Library version: ";
    text += TRVUtility::numToString(libraryMajor);
    text += ".";
    text += TRVUtility::numToString(libraryMinor);
    return text;
}

// Taking the array by reference keeps its size in the type, so sizeof gives 32 and not the size of
// a pointer. The length is passed explicitly because PKCS #11 pads such fields with blanks and
// does not end them with a null.
TRVString TRVPKCS11Manager::fieldText(const unsigned char (&field)[32])
{
    return TRVString(reinterpret_cast<const char*>(field), sizeof field);
}
