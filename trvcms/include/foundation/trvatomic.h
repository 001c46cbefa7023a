/*
 * The one atomic operation of the toolkit: reference counts of shared
 * representations change only through it.
 */
#ifndef TRVATOMIC_H
#define TRVATOMIC_H

#include "trvbase.h"

#include <cstdint>

/* Adds delta to *value as one atomic read-modify-write (sequentially
 * consistent) and returns the value that was there before.  A release that
 * returns 1 was the last one.
 *
 * The counts are signed 32-bit words inside shared representations, so the
 * operand is int32_t, not the platform's 64-bit long: a count must be
 * declared int32_t (4-byte aligned).  Arithmetic wraps modulo 2^32. */
TRV_EXPORT int32_t trv_atomic_swap(int32_t* value, int32_t delta);

#endif
