/*
 * Wraps the trv_thread functions in an object that owns one thread handle, from create through an
 * optional waitForExit to the destructor, and turns their failure codes into TRVException.
 */
#include "trvthread.h"

#include "trvexception.h"
#include "trvsysthread.h"
#include "trvstring.h"

namespace {

const char kSource[] = "trvcms/src/trvthread";
const int kCreateLine = 76;
const int kWaitLine = 91;

}  // namespace

TRVThread::TRVThread(void* handle) : m_handle(handle) {}

TRVThread::~TRVThread()
{
    trv_thread_destroy(m_handle);
}

TRVThread* TRVThread::create(void (*start)(void*), void* argument)
{
    void* handle = nullptr;
    int rc = trv_thread_create(&handle, start, argument);
    if (rc != 0)
        throw TRVException(kSource, kCreateLine, TRV_ERR_THREAD_CREATE_FAILED, "trv_thread_create", rc);
    try {
        return new TRVThread(handle);
    } catch (...) {
        // Without a TRVThread no destructor would release the handle; the thread already runs and
        // carries on detached.
        trv_thread_destroy(handle);
        throw;
    }
}

int TRVThread::waitForExit()
{
    int exitCode = 0;
    int rc = trv_thread_waitforexit(m_handle, &exitCode);
    if (rc != 0)
        throw TRVException(kSource, kWaitLine, TRV_ERR_WAIT_FOR_THREAD_EXIT_FAILED,
                           "trv_thread_waitforexit", rc);
    return exitCode;
}
