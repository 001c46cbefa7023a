#include "pkcs11global.h"

#include "pkcs11librarytable.h"
#include "pkcs11manager.h"
#include "trvcmsglobal.h"
#include "trverrorcodes.h"
#include "trvlibrarymanager.h"
#include "trvpkcs11connectinfo.h"
#include "trvpkcs11exception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/plugin/pkcs11global";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, name)

// The plug-in's process-wide objects, made in this order as it loads and
// destroyed in the reverse order as it unloads: the core kept initialised,
// the registration, then the library table with its mutex, so that the
// libraries still in the table are released while the core still stands.
struct PluginGlobals
{
    TRVCMSGlobal cmsGlobal;
    PKCS11Global pkcs11Global;
    PluginGlobals() { PKCS11LibraryTable::instance(); }
};

PluginGlobals s_globals;

} // namespace

int32_t PKCS11Global::s_useCount = 0;

PKCS11Global::PKCS11Global()
{
    SCOPE("PKCS11Global::ctor");
    if (s_useCount++ == 0)
        init();
}

PKCS11Global::~PKCS11Global()
{
    SCOPE("PKCS11Global::dtor");
    if (--s_useCount != 0)
        return;
    try {
        fini();
    } catch (const TRVException& failure) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            failure.trace(TRVTRACE_PKCS11, *trace);
    } catch (...) {
    }
}

void PKCS11Global::init()
{
    SCOPE("init");
    TRVLibraryManager::addLibEntry("trvpkcs11", libraryFunction);
}

void PKCS11Global::fini()
{
    SCOPE("fini");
    TRVLibraryManager::removeLibEntries(libraryFunction);
}

void* PKCS11Global::libraryFunction(void* args)
{
    SCOPE("libraryFunction");
    if (args == nullptr)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args cannot be NULL");
    const TRVPKCS11ConnectInfo* info = static_cast<const TRVPKCS11ConnectInfo*>(args);
    if (!info->isKindOf(TRVPKCS11ConnectInfo::getClassName()))
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args is invalid");
    TRVPKCS11Manager* manager = new PKCS11Manager(*info);
    return manager;
}
