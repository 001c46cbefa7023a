// The mutex table: ten slots reached by handles 1 to 10, issued once each,
// and the count mutex that guards their issue.
#include "trvkm.h"
#include "trvkmownmutex.h"

#include "trvmutex.h"

#include <atomic>
#include <new>

namespace {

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
