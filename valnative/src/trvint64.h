/*
 * Reading an INTEGER as a signed 64-bit value: a value beyond the range
 * saturates to the nearest end, so that a huge count stays huge and a
 * negative one stays negative instead of wrapping.
 */
#ifndef TRVINT64_H
#define TRVINT64_H

#include "asn_integer.h"

#include <cstdint>

// Raises TRVASNException when the integer has no value.
int64_t readInt64(const asn_integer& integer);

#endif
