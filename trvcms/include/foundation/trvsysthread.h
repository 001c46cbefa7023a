/*
 * Threads for callers of the toolkit (the toolkit itself starts none).
 *
 * A thread handle is an opaque pointer to a heap cell holding the pthread_t.
 * The thread is joined at most once: the first trv_thread_waitforexit joins
 * it, later calls (or concurrent ones, which wait for the first) find it
 * ended and succeed.  trv_thread_destroy of a thread nobody waited for
 * detaches it, so its resources go back when it ends; the thread itself is
 * neither stopped nor waited for.
 */
#ifndef TRVSYSTHREAD_H
#define TRVSYSTHREAD_H

#include "trvbase.h"

typedef void (*TRVThreadStart)(void* argument);

/* Starts a thread running start(argument).  0 and *thread set, or the
 * host's code (EINVAL for a null out-parameter or start function) with
 * *thread null. */
TRV_EXPORT int trv_thread_create(void** thread, TRVThreadStart start, void* argument);

/* Waits without a time limit for the thread to end.  0 (also when it had
 * ended and was waited for before) or the host's code; *exitCode is always
 * set to 0: the thread's own result is not reported. */
TRV_EXPORT int trv_thread_waitforexit(void* thread, int* exitCode);

/* Releases the handle's cell; always 0.  A null handle is ignored. */
TRV_EXPORT int trv_thread_destroy(void* thread);

#endif
