/*
 * Network (big-endian) byte order.  The 16- and 32-bit forms are
 * overloads on uint16_t and uint32_t: pass a value of exactly one of those
 * types (an int or a 64-bit long is ambiguous on purpose, so nothing is
 * cut down unseen).
 */
#ifndef TRVBYTEORDER_H
#define TRVBYTEORDER_H

#include "trvbase.h"

#include <cstdint>

/* The value in network order. */
TRV_EXPORT uint16_t trv_hton(uint16_t value);
TRV_EXPORT uint32_t trv_hton(uint32_t value);

/* Stores the value most significant byte first; returns the destination
 * (null destination: nothing is written, null result). */
TRV_EXPORT void* trv_hton(void* destination, uint16_t value);
TRV_EXPORT void* trv_hton(void* destination, uint32_t value);

/* Copies count bytes unchanged (the bytes are in order already); overlap is
 * allowed.  Null when either pointer is null. */
TRV_EXPORT void* trv_htoncpy(void* destination, const void* source, unsigned int count);
TRV_EXPORT void* trv_ntohcpy(void* destination, const void* source, unsigned int count);

#endif
