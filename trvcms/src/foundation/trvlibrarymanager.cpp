#include "trvlibrarymanager.h"

#include "trvexception.h"
#include "trvlibrary.h"
#include "trvmutex.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvutility.h"

#include <dlfcn.h>

TRVLibraryInfoVector* gLibInfoVectorPtr = nullptr;
TRVMutex* gLibInfoVectorMutexPtr = nullptr;

namespace {

const char kSource[] = "trvcms/src/trvlibrarymanager";
const int kLoadFailedLine = 130;

// Under the registry mutex: the factory of the entry found, or null when
// there is none.  A handle given is recorded in the entry.
TRVLibraryFunction takeFactory(TRVLibraryInfoVector::iterator found, void* handle)
{
    if (found == gLibInfoVectorPtr->end())
        return nullptr;
    if (handle != nullptr)
        found->handle = handle;
    return found->function;
}

// The host loader's own reason goes to the trace; what is raised carries
// only the fixed code.  Other failures were never the loader's: any text
// dlerror holds then is left over from some earlier call.
void traceLoaderError(int rc, unsigned int line)
{
    if (rc != TRV_LOADER_FAILED)
        return;
    const char* reason = dlerror();
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (reason != nullptr && trace != nullptr)
        trace->write(kSource, line, TRVTRACE_COMMON, TRVTRACE_MESSAGE, reason);
}

}  // namespace

TRVLibraryFunction TRVLibraryManager::loadLibrary(const TRVString& key, const TRVString& libraryName)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "loadLibrary");
    {
        TRVMutexLocker locker(gLibInfoVectorMutexPtr);
        if (TRVLibraryFunction function = takeFactory(findLibraryInfo(key), nullptr))
            return function;
    }

    // The plug-in's start-up registers itself while the host loads it and
    // takes the registry mutex then, so the mutex must not be held here.
    void* handle = nullptr;
    int rc = trv_load_library(libraryName.c_str(), &handle);
    if (rc != 0) {
        traceLoaderError(rc, __LINE__);
        TRVString message("trv_load_library(");
        message += libraryName;
        message += ") returned error ";
        message += TRVUtility::numToString(rc);
        throw TRVException(kSource, kLoadFailedLine, TRV_ERR_LOAD_LIBRARY_FAILED, message);
    }

    TRVMutexLocker locker(gLibInfoVectorMutexPtr);
    return takeFactory(findLibraryInfo(key), handle);
}

void TRVLibraryManager::addLibEntry(const TRVString& key, TRVLibraryFunction function)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "addLibEntry");
    TRVMutexLocker locker(gLibInfoVectorMutexPtr);
    if (findLibraryInfo(key) == gLibInfoVectorPtr->end())
        gLibInfoVectorPtr->push_back(LibraryInfo{key, function, nullptr});
}

void TRVLibraryManager::removeLibEntries(TRVLibraryFunction function)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "removeLibEntries");
    TRVMutexLocker locker(gLibInfoVectorMutexPtr);
    removeLibraryInfo(function);
}

TRVLibraryInfoVector::iterator TRVLibraryManager::findLibraryInfo(const TRVString& key)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "findLibraryInfo");
    TRVLibraryInfoVector::iterator it = gLibInfoVectorPtr->begin();
    while (it != gLibInfoVectorPtr->end() && it->key.compare(key) != 0)
        ++it;
    return it;
}

void TRVLibraryManager::removeLibraryInfo(TRVLibraryFunction function)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "removeLibraryInfo");
    TRVLibraryInfoVector& entries = *gLibInfoVectorPtr;
    for (TRVLibraryInfoVector::iterator it = entries.begin(); it != entries.end();) {
        if (it->function == function)
            it = entries.erase(it);
        else
            ++it;
    }
}
