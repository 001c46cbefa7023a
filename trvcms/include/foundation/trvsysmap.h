/*
 * The core's entry points for TRVBASE's allocator, source locks and version.
 *
 * TRVCORE exports functions of the same names and signatures as TRVBASE
 * (declared in trvbase.h); the rest of the toolkit links against these
 * forwarders.  Each forwards through one pointer of the table below, which
 * trvsys_map_function_pointers fills with TRVBASE's own definitions (looked
 * up on TRVBASE's handle, so never the forwarders themselves).
 *
 * The table is bound by a constructor of priority TRVSYS_BIND_PRIORITY,
 * before any other static initialiser of the core; start-up code of later
 * priority may call trvsys_map_function_pointers again (it is idempotent).
 */
#ifndef TRVSYSMAP_H
#define TRVSYSMAP_H

#include "trvbase.h"

/* Lowest priority GCC lets applications use: nothing in the core starts earlier. */
#define TRVSYS_BIND_PRIORITY 101

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*TRVMallocFunc)(unsigned int size, void* context);
typedef void* (*TRVCallocFunc)(unsigned int count, unsigned int size, void* context);
typedef void* (*TRVReallocFunc)(void* block, unsigned int size, void* context);
typedef void (*TRVFreeFunc)(void* block, void* context);
typedef char* (*TRVStrdupFunc)(const char* text, void* context);
typedef int (*TRVSrcCreateFunc)(void** lock, void* context);
typedef int (*TRVSrcLockFunc)(void* lock, void* context);
typedef int (*TRVSrcUnlockFunc)(void* lock, void* context);
typedef int (*TRVSrcDestroyFunc)(void* lock, void* context);
typedef const char* (*TRVVersionFunc)(void* context);

TRV_EXPORT extern TRVMallocFunc gTRVMallocPtr;
TRV_EXPORT extern TRVCallocFunc gTRVCallocPtr;
TRV_EXPORT extern TRVReallocFunc gTRVReallocPtr;
TRV_EXPORT extern TRVFreeFunc gTRVFreePtr;
TRV_EXPORT extern TRVStrdupFunc gTRVStrdupPtr;
TRV_EXPORT extern TRVSrcCreateFunc gTRVSrcCreatePtr;
TRV_EXPORT extern TRVSrcLockFunc gTRVSrcLockPtr;
TRV_EXPORT extern TRVSrcUnlockFunc gTRVSrcUnlockPtr;
TRV_EXPORT extern TRVSrcDestroyFunc gTRVSrcDestroyPtr;
TRV_EXPORT extern TRVVersionFunc gTRVVersionPtr;

/* Binds the ten pointers to TRVBASE.  0 on success; a nonzero result means
 * TRVBASE is not loaded in this process or lacks an entry point, and the
 * table is left as it was. */
TRV_EXPORT int trvsys_map_function_pointers(void);

#ifdef __cplusplus
}
#endif

#endif
