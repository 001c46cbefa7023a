/*
 * TRVThread: a thread of the portability layer.  Deleting the object
 * releases the handle only; the thread itself runs on.
 */
#ifndef TRVTHREAD_H
#define TRVTHREAD_H

#include "trvbase.h"

class TRV_EXPORT TRVThread {
public:
    explicit TRVThread(void* handle);
    ~TRVThread();

    // Starts a thread running start(argument); the caller owns the result.
    static TRVThread* create(void (*start)(void*), void* argument);

    // Waits for the thread to end; the exit code reported is always 0.
    int waitForExit();

private:
    TRVThread(const TRVThread&) = delete;
    TRVThread& operator=(const TRVThread&) = delete;

    void* m_handle;
};

#endif
