// The utility family's public functions: the memory every block the
// library hands out comes from (and goes back through TRVKM_Free), the
// one-time set-up, the trace switches, the export-strength queries, the
// password prompt and the mutex table.
#include "trvkm.h"

#include "trvbase.h"
#include "trvkmguard.h"
#include "trvkmownmutex.h"
#include "trvkmutil.h"
#include "trvmutex.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

unsigned char s_initialised = 0;

// Concurrent first calls of TRVKM_Init run the set-up one at a time.
std::mutex& initGuard()
{
    static std::mutex guard;
    return guard;
}

// The mutex table: ten slots reached by handles 1 to 10, issued once each,
// and the count mutex that guards their issue.
const unsigned int kSlots = 10;

TRVMutex* s_slots[kSlots];
// Issued under the count mutex, read by any thread.
std::atomic<unsigned int> s_lastHandle{0};
std::atomic<bool> s_own[kSlots];
thread_local unsigned int t_takingOwn = 0;
TRVMutex* s_countMutex = nullptr;

TRVMutex* newMutex()
{
    try {
        return new TRVMutex;
    } catch (...) {
        return nullptr;
    }
}

void destroy(TRVMutex*& mutex)
{
    try {
        delete mutex;
    } catch (...) {
    }
    mutex = nullptr;
}

TRVMutex* slot(unsigned int handle)
{
    return handle >= 1 && handle <= kSlots ? s_slots[handle - 1] : nullptr;
}

// A handle an application may remake or destroy: issued, and not the
// library's own.
bool applicationHandle(unsigned int handle)
{
    return handle >= 1 && handle <= s_lastHandle && !s_own[handle - 1];
}

int makeSlot(unsigned int handle)
{
    destroy(s_slots[handle - 1]);
    s_slots[handle - 1] = newMutex();
    return s_slots[handle - 1] != nullptr ? 0 : TRVKM_ERR_CREATE_MUTEX;
}

// Lock failures have nowhere to go: these functions return nothing.
void lockQuietly(TRVMutex* mutex)
{
    try {
        if (mutex != nullptr)
            mutex->lock();
    } catch (...) {
    }
}

void unlockQuietly(TRVMutex* mutex)
{
    try {
        if (mutex != nullptr)
            mutex->unlock();
    } catch (...) {
    }
}

}  // namespace

void* TRVKM_Malloc(unsigned int size)
{
    return trv_malloc(size, nullptr);
}

void* TRVKM_Calloc(unsigned int count, unsigned int size)
{
    return trv_calloc(count, size, nullptr);
}

void* TRVKM_Realloc(void* block, unsigned int size)
{
    return trv_realloc(block, size, nullptr);
}

void TRVKM_Free(void* block)
{
    trv_free(block, nullptr);
}

char* TRVKM_Strdup(const char* text)
{
    return text != nullptr ? trv_strdup(text, nullptr) : nullptr;
}

int TRVKM_Init(void)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_Init(void)");
    std::lock_guard<std::mutex> hold(initGuard());
    if (s_initialised)
        return 0;
    int rc = KMCMS_InitLog();
    if (rc == 0)
        rc = TRVKM_InitMutexTable();
    if (rc == 0)
        KMCMS_InitExceptionGlobals();
    if (rc == 0) {
        // The list takes its mutex here.
        const KMOwnMutexHandles own;
        rc = DBList_Init();
    }
    if (rc == 0)
        rc = KMCMS_InitAlgorithmFactory();
    if (rc == 0)
        s_initialised = 1;
    return rc;
}

int TRVKM_StartTrace(const char* ignoredName, const char* traceFileName, unsigned int levelFlags,
                     unsigned int componentFlags)
{
    return KMCMS_StartTrace(ignoredName, traceFileName, levelFlags, componentFlags);
}

int TRVKM_StopTrace(void)
{
    return KMCMS_StopTrace();
}

int TRVKM_GetMaxCryptoKeySize(TRVKM_CryptoAlgorithm algorithm)
{
    return KMCMS_GetMaxCryptoKeySize(algorithm);
}

TRVKM_BOOL TRVKM_IsKRBGenerationAllowed(TRVKM_CryptoAlgorithm algorithm)
{
    return KMCMS_IsKRBGenerationAllowed(algorithm);
}

char* TRVKM_GetPassword(const char* prompt)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_GetPassword(const char* prompt)");
    return KMUTL_GetPass(prompt);
}

int TRVKM_InitMutexTable(void)
{
    if (s_countMutex != nullptr)
        return 0;
    for (TRVMutex*& mutex : s_slots)
        mutex = nullptr;
    s_countMutex = newMutex();
    return s_countMutex != nullptr ? 0 : TRVKM_ERR_CREATE_MUTEX;
}

void TRVKM_FreeMutexTable(void)
{
    for (TRVMutex*& mutex : s_slots)
        destroy(mutex);
    destroy(s_countMutex);
}

KMOwnMutexHandles::KMOwnMutexHandles()
{
    ++t_takingOwn;
}

KMOwnMutexHandles::~KMOwnMutexHandles()
{
    --t_takingOwn;
}

unsigned int TRVKM_CreateMutexSem(void)
{
    if (s_lastHandle >= kSlots)
        return 0;
    const unsigned int handle = ++s_lastHandle;
    if (makeSlot(handle) != 0)
        return 0;
    s_own[handle - 1] = t_takingOwn > 0;
    return handle;
}

void TRVKM_DestroyMutexSem(unsigned int handle)
{
    TRVKM_DestroyMutex(handle);
}

int TRVKM_CreateMutex(unsigned int handle)
{
    return applicationHandle(handle) ? makeSlot(handle) : int(TRVKM_ERR_PARAMETER);
}

int TRVKM_DestroyMutex(unsigned int handle)
{
    if (!applicationHandle(handle))
        return TRVKM_ERR_PARAMETER;
    destroy(s_slots[handle - 1]);
    return 0;
}

void TRVKM_RequestMutex(unsigned int handle)
{
    lockQuietly(slot(handle));
}

void TRVKM_ReleaseMutex(unsigned int handle)
{
    unlockQuietly(slot(handle));
}

void TRVKM_RequestCntMutex(void)
{
    lockQuietly(s_countMutex);
}

void TRVKM_ReleaseCntMutex(void)
{
    unlockQuietly(s_countMutex);
}
