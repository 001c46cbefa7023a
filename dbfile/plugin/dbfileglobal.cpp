#include "dbfileglobal.h"

#include "filedbmanager.h"
#include "filedbtrace.h"
#include "trvcmsglobal.h"
#include "trvdbexception.h"
#include "trvlibrarymanager.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "dbfile/plugin/dbfileglobal";

// The plug-in's process-wide objects, made in this order and destroyed in
// the reverse one: the core kept initialised, the registration, then the
// connect mutex and the file map's mutex (the map itself comes on first
// use).  The mutexes are made here so that they outlive the registration,
// whose end still takes the file map's mutex.
struct PluginGlobals {
    TRVCMSGlobal cmsGlobal;
    DBFileGlobal dbFileGlobal;
    PluginGlobals()
    {
        FileDBManager::connectMutex();
        FileDBStorage::deleteFileMap();
    }
};

PluginGlobals s_globals;

}  // namespace

int32_t DBFileGlobal::s_instances = 0;

DBFileGlobal::DBFileGlobal()
{
    if (s_instances++ == 0)
        init();
}

DBFileGlobal::~DBFileGlobal()
{
    if (--s_instances != 0)
        return;
    try {
        fini();
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

void DBFileGlobal::init()
{
    TRVLibraryManager::addLibEntry("trvdbfile", libraryFunction);
}

void DBFileGlobal::fini()
{
    TRVLibraryManager::removeLibEntries(libraryFunction);
    FileDBStorage::deleteFileMap();
}

void* DBFileGlobal::libraryFunction(void* args)
{
    TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, "libraryFunction");
    if (args == nullptr)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args cannot be NULL");
    const TRVDBConnectInfo::OBJECT* object = static_cast<const TRVDBConnectInfo::OBJECT*>(args);
    if (!object->isKindOf(TRVDBConnectInfo::FILE::getClassName()))
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args is invalid");
    TRVDBManager* manager = new FileDBManager(*static_cast<const TRVDBConnectInfo::FILE*>(object));
    return manager;
}
