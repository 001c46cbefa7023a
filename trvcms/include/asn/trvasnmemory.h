/*
 * Allocation hooks in the form the ASN.1 runtime's memory_funcs_t takes.
 * They allocate through the core's trv_ functions (so through TRVBASE)
 * with a null context.  Sizes wider than the allocator's 32-bit argument
 * are refused with a null result instead of being cut down.
 */
#ifndef TRVASNMEMORY_H
#define TRVASNMEMORY_H

#include "trvbase.h"

TRV_EXPORT void* trvasn_malloc(unsigned long size);
TRV_EXPORT void* trvasn_calloc(unsigned long count, unsigned long size);
TRV_EXPORT void* trvasn_realloc(void* block, unsigned long size);
TRV_EXPORT void trvasn_free(void* block);

#endif
