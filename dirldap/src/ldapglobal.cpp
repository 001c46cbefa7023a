/*
 * Keeps the LDAP manager factory registered with TRVLibraryManager as trvdirldap while LDAPGlobal
 * objects exist. The constructor and destructor share the count s_instances, so the first object
 * registers libraryFunction and the last removes it. libraryFunction builds a manager from the
 * connection settings it is handed.
 */
#include "ldapglobal.h"

#include "ldapdirmanager.h"
#include "trvlibrarymanager.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "dirldap/src/ldapglobal";

}  // namespace

int32_t LDAPGlobal::s_instances = 0;

LDAPGlobal::LDAPGlobal()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "LDAPGlobal::ctor");
    if (s_instances++ == 0)
        init();
}

LDAPGlobal::~LDAPGlobal()
{
    // An exception leaving a destructor would end the program, so failures are traced at most and
    // then dropped.
    try {
        TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "LDAPGlobal::dtor");
        if (--s_instances == 0)
            fini();
    } catch (const TRVException& e) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            e.trace(TRVTRACE_DIR, *trace);
    } catch (...) {
    }
}

void LDAPGlobal::init()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "init");
    TRVLibraryManager::addLibEntry("trvdirldap", libraryFunction);
}

void LDAPGlobal::fini()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "fini");
    TRVLibraryManager::removeLibEntries(libraryFunction);
}

void* LDAPGlobal::libraryFunction(void* args)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "libraryFunction");
    if (args == nullptr)
        throw TRVDIRException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args cannot be NULL");
    const auto* info = static_cast<const TRVDIRConnectInfo::OBJECT*>(args);
    if (!info->isKindOf(TRVDIRConnectInfo::LDAP::getClassName()))
        throw TRVDIRException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args is invalid");
    // Converted to the base pointer before it becomes void*, so the receiver must cast back to
    // TRVDIRManager* and owns the object.
    TRVDIRManager* manager = new LDAPDIRManager(*static_cast<const TRVDIRConnectInfo::LDAP*>(info));
    return manager;
}
