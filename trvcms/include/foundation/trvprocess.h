/*
 * Identifiers of the calling process and thread, and sleeping.
 */
#ifndef TRVPROCESS_H
#define TRVPROCESS_H

#include "trvbase.h"

#include <cstdint>

/* The process identifier (getpid); cannot fail. */
TRV_EXPORT uint32_t trv_getpid();

/* The kernel's identifier of the calling thread (gettid, as ps and
 * /proc show it, not pthread_self); cannot fail. */
TRV_EXPORT uint32_t trv_gettid();

/* Suspends the calling thread for at least the given time; a signal does
 * not cut it short.  0, or the host's errno code. */
TRV_EXPORT int trv_sleep(unsigned int milliseconds);

#endif
