// The mutex table: ten slots reached by handles 1 to 10, issued once each,
// and the count mutex that guards their issue.
#include "trvkm.h"

#include "trvmutex.h"

#include <new>

namespace {

const unsigned int kSlots = 10;

TRVMutex* s_slots[kSlots];
// Only rises: neither destroying a mutex nor freeing the table lowers it, so no handle is issued
// twice. After ten calls of TRVKM_CreateMutexSem the eleventh gives 0.
unsigned int s_lastHandle = 0;
TRVMutex* s_countMutex = nullptr;

TRVMutex* newMutex()
{
    try {
        return new TRVMutex;
    } catch (...) {
        return nullptr;
    }
}

// Takes the pointer by reference so that the slot ends up null even when the delete throws.
void destroy(TRVMutex*& mutex)
{
    try {
        delete mutex;
    } catch (...) {
    }
    mutex = nullptr;
}

// Handle 1 reaches s_slots[0] and 10 reaches s_slots[9]; 0 and 11 give null, which the quiet lock
// and unlock skip.
TRVMutex* slot(unsigned int handle)
{
    return handle >= 1 && handle <= kSlots ? s_slots[handle - 1] : nullptr;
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
    // The count mutex doubles as the mark of a table already set up: a repeated call must not
    // clear slots in use. TRVKM_FreeMutexTable nulls it, so the table can be set up again.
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

unsigned int TRVKM_CreateMutexSem(void)
{
    if (s_lastHandle >= kSlots)
        return 0;
    // Raised before the mutex is made, so a failed creation still uses the handle up.
    const unsigned int handle = ++s_lastHandle;
    return TRVKM_CreateMutex(handle) == 0 ? handle : 0;
}

void TRVKM_DestroyMutexSem(unsigned int handle)
{
    TRVKM_DestroyMutex(handle);
}

int TRVKM_CreateMutex(unsigned int handle)
{
    if (handle < 1 || handle > kSlots)
        return TRVKM_ERR_CREATE_MUTEX;
    // A mutex already in the slot is deleted first, so no thread may hold or wait for it when its
    // handle is created again.
    destroy(s_slots[handle - 1]);
    s_slots[handle - 1] = newMutex();
    return s_slots[handle - 1] != nullptr ? 0 : TRVKM_ERR_CREATE_MUTEX;
}

void TRVKM_DestroyMutex(unsigned int handle)
{
    if (handle >= 1 && handle <= kSlots)
        destroy(s_slots[handle - 1]);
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
