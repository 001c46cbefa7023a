/*
 * System services of the toolkit: the replaceable allocator, source locks
 * and the interface version.  Every function takes a trailing context
 * argument that this library ignores; callers in the toolkit pass null.
 */
#ifndef TRVBASE_H
#define TRVBASE_H

#ifdef __cplusplus
extern "C" {
#endif

#define TRV_EXPORT __attribute__((visibility("default")))

/* Allocation failed while creating a source lock (TRV_ERR_BAD_ALLOC). */
#define TRVBASE_ERR_BAD_ALLOC 571001

TRV_EXPORT void* trv_malloc(unsigned int size, void* context);
TRV_EXPORT void* trv_calloc(unsigned int count, unsigned int size, void* context);
TRV_EXPORT void* trv_realloc(void* block, unsigned int size, void* context);
TRV_EXPORT void trv_free(void* block, void* context);
TRV_EXPORT char* trv_strdup(const char* text, void* context);

/* A source lock is a recursive, process-private mutex: its owner may take it
 * again and must release it once per take.  Results are 0 or an errno code. */
TRV_EXPORT int trv_src_create(void** lock, void* context);
TRV_EXPORT int trv_src_lock(void* lock, void* context);
TRV_EXPORT int trv_src_unlock(void* lock, void* context);
TRV_EXPORT int trv_src_destroy(void* lock, void* context);

/* "0101", always at the same address. */
TRV_EXPORT const char* trv_version(void* context);

#ifdef __cplusplus
}
#endif

#endif
