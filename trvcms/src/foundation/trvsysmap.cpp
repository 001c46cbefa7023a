// The core's forwarders to TRVBASE and the pointer table behind them.
#include "trvsysmap.h"

#include <dlfcn.h>

extern "C" {

TRVMallocFunc gTRVMallocPtr = nullptr;
TRVCallocFunc gTRVCallocPtr = nullptr;
TRVReallocFunc gTRVReallocPtr = nullptr;
TRVFreeFunc gTRVFreePtr = nullptr;
TRVStrdupFunc gTRVStrdupPtr = nullptr;
TRVSrcCreateFunc gTRVSrcCreatePtr = nullptr;
TRVSrcLockFunc gTRVSrcLockPtr = nullptr;
TRVSrcUnlockFunc gTRVSrcUnlockPtr = nullptr;
TRVSrcDestroyFunc gTRVSrcDestroyPtr = nullptr;
TRVVersionFunc gTRVVersionPtr = nullptr;

}  // extern "C"

namespace {

// The same names exist in this library, so the lookup must go to TRVBASE's
// handle: a plain dlsym(RTLD_DEFAULT) would find these forwarders first.
template <typename F>
bool lookUp(void* base, const char* name, F& out)
{
    void* address = dlsym(base, name);
    if (address == nullptr)
        return false;
    out = reinterpret_cast<F>(address);
    return true;
}

struct Table {
    TRVMallocFunc malloc_;
    TRVCallocFunc calloc_;
    TRVReallocFunc realloc_;
    TRVFreeFunc free_;
    TRVStrdupFunc strdup_;
    TRVSrcCreateFunc srcCreate;
    TRVSrcLockFunc srcLock;
    TRVSrcUnlockFunc srcUnlock;
    TRVSrcDestroyFunc srcDestroy;
    TRVVersionFunc version;
};

bool lookUpAll(void* base, Table& t)
{
    return lookUp(base, "trv_malloc", t.malloc_) && lookUp(base, "trv_calloc", t.calloc_)
        && lookUp(base, "trv_realloc", t.realloc_) && lookUp(base, "trv_free", t.free_)
        && lookUp(base, "trv_strdup", t.strdup_) && lookUp(base, "trv_src_create", t.srcCreate)
        && lookUp(base, "trv_src_lock", t.srcLock) && lookUp(base, "trv_src_unlock", t.srcUnlock)
        && lookUp(base, "trv_src_destroy", t.srcDestroy) && lookUp(base, "trv_version", t.version);
}

// Runs before every other static initialiser of the core, whatever the
// link order, so nothing can call through an unbound pointer.
__attribute__((constructor(TRVSYS_BIND_PRIORITY))) void bindAtLoad()
{
    trvsys_map_function_pointers();
}

}  // namespace

extern "C" {

int trvsys_map_function_pointers(void)
{
    // The core links against TRVBASE, so it is loaded already; NOLOAD only
    // hands out its handle.  The dependency keeps it loaded after dlclose.
    // The soname matches the loaded library without a search of the disk,
    // where an installation may have no unversioned name.
    void* base = dlopen(TRVBASE_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (base == nullptr)
        return 1;
    Table t {};
    const bool found = lookUpAll(base, t);
    dlclose(base);
    if (!found)
        return 1;
    gTRVMallocPtr = t.malloc_;
    gTRVCallocPtr = t.calloc_;
    gTRVReallocPtr = t.realloc_;
    gTRVFreePtr = t.free_;
    gTRVStrdupPtr = t.strdup_;
    gTRVSrcCreatePtr = t.srcCreate;
    gTRVSrcLockPtr = t.srcLock;
    gTRVSrcUnlockPtr = t.srcUnlock;
    gTRVSrcDestroyPtr = t.srcDestroy;
    gTRVVersionPtr = t.version;
    return 0;
}

void* trv_malloc(unsigned int size, void* context)
{
    return gTRVMallocPtr(size, context);
}

void* trv_calloc(unsigned int count, unsigned int size, void* context)
{
    return gTRVCallocPtr(count, size, context);
}

void* trv_realloc(void* block, unsigned int size, void* context)
{
    return gTRVReallocPtr(block, size, context);
}

void trv_free(void* block, void* context)
{
    gTRVFreePtr(block, context);
}

char* trv_strdup(const char* text, void* context)
{
    return gTRVStrdupPtr(text, context);
}

int trv_src_create(void** lock, void* context)
{
    return gTRVSrcCreatePtr(lock, context);
}

int trv_src_lock(void* lock, void* context)
{
    return gTRVSrcLockPtr(lock, context);
}

int trv_src_unlock(void* lock, void* context)
{
    return gTRVSrcUnlockPtr(lock, context);
}

int trv_src_destroy(void* lock, void* context)
{
    return gTRVSrcDestroyPtr(lock, context);
}

const char* trv_version(void* context)
{
    return gTRVVersionPtr(context);
}

}  // extern "C"
