#include "trvcmsglobal.h"

#include "asn_init.h"
#include "trvasnmemory.h"
#include "trvasnutility.h"
#include "trvexception.h"
#include "trvlibrary.h"
#include "trvlibrarymanager.h"
#include "trvmutex.h"
#include "trvsysmap.h"
#include "trvtrace.h"

#include <dlfcn.h>

#include <ios>
#include <vector>

TRVMutex* gAtomicSwapMutexPtr = nullptr;

int TRVCMSGlobal::s_count = 0;

namespace {

const char kSource[] = "trvcms/src/trvcmsglobal";
const int kFreeFailedLine = 284;
const int kInitDoneLine = 311;

// Under the registry mutex: the recorded module handles, last entry first.
std::vector<void*> loadedModules()
{
    std::vector<void*> modules;
    TRVMutexLocker locker(gLibInfoVectorMutexPtr);
    for (TRVLibraryInfoVector::reverse_iterator it = gLibInfoVectorPtr->rbegin();
         it != gLibInfoVectorPtr->rend(); ++it) {
        if (it->handle != nullptr)
            modules.push_back(it->handle);
    }
    return modules;
}

// Each library runs its own termination here, which removes its entries
// from the registry, so the registry mutex must not be held.
void freeModules(const std::vector<void*>& modules)
{
    for (void* module : modules) {
        int rc = trv_free_library(module);
        if (rc == 0)
            continue;
        TRVTrace* trace = TRVTrace::getDefaultTrace();
        const char* reason = dlerror();
        if (reason != nullptr && trace != nullptr)
            trace->write(kSource, kFreeFailedLine, TRVTRACE_COMMON, TRVTRACE_MESSAGE, reason);
        TRVException failure(kSource, kFreeFailedLine, TRV_ERR_FREE_LIBRARY_FAILED, "trv_free_library", rc);
        if (trace != nullptr)
            failure.trace(TRVTRACE_COMMON, *trace);
    }
}

}  // namespace

TRVCMSGlobal::TRVCMSGlobal()
{
    if (s_count++ == 0)
        init();
}

// Runs while a library is unloaded: nothing may escape.
TRVCMSGlobal::~TRVCMSGlobal()
{
    if (--s_count != 0)
        return;
    try {
        fini();
    } catch (...) {
    }
}

void TRVCMSGlobal::init()
{
    gAtomicSwapMutexPtr = new TRVMutex();
    gLibInfoVectorMutexPtr = new TRVMutex();
    gLibInfoVectorPtr = new TRVLibraryInfoVector();
    TRVTrace::s_defaultTracePtr = new TRVTrace();
}

void TRVCMSGlobal::fini()
{
    freeModules(loadedModules());

    delete TRVTrace::s_defaultTracePtr;
    TRVTrace::s_defaultTracePtr = nullptr;
    delete gLibInfoVectorPtr;
    gLibInfoVectorPtr = nullptr;
    delete gLibInfoVectorMutexPtr;
    gLibInfoVectorMutexPtr = nullptr;
    delete gAtomicSwapMutexPtr;
    gAtomicSwapMutexPtr = nullptr;
}

TRVStaticInitCleanup::TRVStaticInitCleanup()
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    trace->write(kSource, kInitDoneLine, TRVTRACE_COMMON, TRVTRACE_MESSAGE,
                 "TRV static initialization has completed.");
    trace->turnOff();
}

/*
 * The core's start-up.  The objects below run in the order they are
 * defined: one translation unit, one priority, constructed after the ASN.1
 * runtime's init_t (lower priority) and destroyed before it.  The priority
 * also puts them ahead of every static object of the core without one.
 */
namespace {

// Next after the ASN.1 runtime's init_t, which is set up before the core's
// objects and torn down after them; TRVBASE is bound before both.
#define TRV_CORE_INIT_PRIORITY (ASN_INIT_PRIORITY + 1)
static_assert(ASN_INIT_PRIORITY > TRVSYS_BIND_PRIORITY, "TRVBASE is bound before anything else starts");

struct StartUpStep {
    explicit StartUpStep(void (*step)()) { step(); }
};

void bindSystemServices()
{
    trvsys_map_function_pointers();
}

void routeAsnMemory()
{
    TRVASNUtility::DEFAULT_MEMORY_FUNCS = memory_funcs_t(trvasn_malloc, trvasn_free, trvasn_realloc, trvasn_calloc);
}

// The standard streams are otherwise set up by objects of default priority,
// after all of these, and a trace that cannot get its lock reports that on
// std::cerr: they must work first.
std::ios_base::Init s_standardStreams __attribute__((init_priority(TRV_CORE_INIT_PRIORITY)));
StartUpStep s_bindSystemServices __attribute__((init_priority(TRV_CORE_INIT_PRIORITY)))(bindSystemServices);
TRVCMSGlobal s_cmsGlobal __attribute__((init_priority(TRV_CORE_INIT_PRIORITY)));
StartUpStep s_routeAsnMemory __attribute__((init_priority(TRV_CORE_INIT_PRIORITY)))(routeAsnMemory);
TRVStaticInitCleanup s_staticInitCleanup __attribute__((init_priority(TRV_CORE_INIT_PRIORITY)));

}  // namespace
