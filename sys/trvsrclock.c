/* Source locks: a heap cell holding a recursive pthread mutex.  Error
 * checking comes with the recursive kind, so an unlock by a thread that does
 * not own the lock fails with EPERM instead of corrupting it. */
#include "trvbase.h"

#include <pthread.h>

int trv_src_create(void** lock, void* context)
{
    pthread_mutex_t* cell = (pthread_mutex_t*)trv_malloc(sizeof(pthread_mutex_t), context);
    if (cell == NULL)
        return TRVBASE_ERR_BAD_ALLOC;

    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0) {
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (rc == 0)
            rc = pthread_mutex_init(cell, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    if (rc != 0) {
        trv_free(cell, context);
        return rc;
    }
    *lock = cell;
    return 0;
}

int trv_src_lock(void* lock, void* context)
{
    (void)context;
    return pthread_mutex_lock((pthread_mutex_t*)lock);
}

int trv_src_unlock(void* lock, void* context)
{
    (void)context;
    return pthread_mutex_unlock((pthread_mutex_t*)lock);
}

int trv_src_destroy(void* lock, void* context)
{
    int rc = pthread_mutex_destroy((pthread_mutex_t*)lock);
    /* A lock that could not be closed (still held) stays usable. */
    if (rc == 0)
        trv_free(lock, context);
    return rc;
}
