/*
 * TRVMutex: the toolkit's mutex, one source lock of the system services
 * library whose failures are raised as TRVException.  The thread that holds
 * it may lock it again and must unlock it once per lock.
 *
 * TRVMutexLocker holds a TRVMutex for the length of a scope, so a scope left
 * by an exception still releases it.
 */
#ifndef TRVMUTEX_H
#define TRVMUTEX_H

#include "trvbase.h"

class TRV_EXPORT TRVMutex {
public:
    TRVMutex();
    ~TRVMutex();

    int lock();
    int unlock();

private:
    TRVMutex(const TRVMutex&) = delete;
    TRVMutex& operator=(const TRVMutex&) = delete;

    void* m_lock;
};

class TRVMutexLocker {
public:
    explicit TRVMutexLocker(TRVMutex* mutex) : m_mutex(mutex) { m_mutex->lock(); }

    // An unlock failure here cannot be reported: the destructor may be running
    // because of another exception.
    ~TRVMutexLocker()
    {
        try {
            m_mutex->unlock();
        } catch (...) {
        }
    }

private:
    TRVMutexLocker(const TRVMutexLocker&) = delete;
    TRVMutexLocker& operator=(const TRVMutexLocker&) = delete;

    TRVMutex* m_mutex;
};

#endif
