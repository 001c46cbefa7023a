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
#include "trvexception.h"
#include "trvtrace.h"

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

    // The destructor may run because of another exception, so an unlock
    // failure goes to the trace instead of being raised.
    ~TRVMutexLocker()
    {
        try {
            m_mutex->unlock();
        } catch (const TRVException& failure) {
            if (TRVTrace* trace = TRVTrace::getDefaultTrace())
                failure.trace(TRVTRACE_COMMON, *trace);
        } catch (...) {
        }
    }

private:
    TRVMutexLocker(const TRVMutexLocker&) = delete;
    TRVMutexLocker& operator=(const TRVMutexLocker&) = delete;

    TRVMutex* m_mutex;
};

#endif
