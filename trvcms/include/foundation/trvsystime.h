/*
 * Time conversions into the caller's storage.  Times are seconds since
 * 1970-01-01 00:00:00 UTC as the platform's 64-bit long.  UTC is never
 * computed through local time.
 */
#ifndef TRVSYSTIME_H
#define TRVSYSTIME_H

#include "trvbase.h"

#include <ctime>

/* Size of the asctime text: 24 characters, newline and NUL. */
#define TRV_TIME_TEXT_SIZE 26

/* The local time as asctime text ("Thu Jan  1 00:00:00 1970\n") in the
 * caller's buffer of TRV_TIME_TEXT_SIZE bytes; null when a pointer is null
 * or the time does not convert or fit. */
TRV_EXPORT char* trv_ctime(long time, char* buffer);

/* The asctime text of a broken-down time, as trv_ctime. */
TRV_EXPORT char* trv_asctime(const tm* time, char* buffer);

/* The local / UTC broken-down time in the caller's tm; returns it, or null
 * when out is null or the time does not convert. */
TRV_EXPORT tm* trv_localtime(long time, tm* out);
TRV_EXPORT tm* trv_gmtime(long time, tm* out);

#endif
