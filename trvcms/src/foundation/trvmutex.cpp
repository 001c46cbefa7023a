/*
 * Wraps one lock handle from trv_src_create for the object's whole life. A nonzero code from
 * creating, locking or unlocking is thrown as a TRVException carrying that code, so lock and
 * unlock either return 0 or do not return.
 */
#include "trvmutex.h"

#include "trvexception.h"
#include "trvstring.h"

namespace {

const char kSource[] = "trvcms/src/trvmutex";

// Line numbers are part of the messages and dumps callers compare against.
const int kCreateLine = 54;
const int kLockLine = 78;
const int kUnlockLine = 91;

}  // namespace

TRVMutex::TRVMutex() : m_lock(nullptr)
{
    int rc = trv_src_create(&m_lock, nullptr);
    if (rc != 0)
        throw TRVException(kSource, kCreateLine, TRV_ERR_MUTEX_CREATE_FAILED, "trv_src_create", rc);
}

TRVMutex::~TRVMutex()
{
    // The result is dropped, so a failed destroy raises nothing.
    trv_src_destroy(m_lock, nullptr);
}

int TRVMutex::lock()
{
    int rc = trv_src_lock(m_lock, nullptr);
    if (rc != 0)
        throw TRVException(kSource, kLockLine, TRV_ERR_MUTEX_LOCK_FAILED, "trv_src_lock", rc);
    return 0;
}

int TRVMutex::unlock()
{
    int rc = trv_src_unlock(m_lock, nullptr);
    if (rc != 0)
        throw TRVException(kSource, kUnlockLine, TRV_ERR_MUTEX_UNLOCK_FAILED, "trv_src_unlock", rc);
    return 0;
}
