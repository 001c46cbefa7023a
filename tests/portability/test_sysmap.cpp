// The core's forwarders must reach TRVBASE's own definitions, not themselves.
#include "trvsysmap.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

// Checks that the functions the core library exports for memory, locks and the version hand each
// call on to TRVBASE. table() pairs each exported name with the current value of the matching
// global pointer, while Handle opens a library that is already loaded, so that dlsym can be asked
// for its definition by name. The tests compare these addresses with the pointers, bind the table
// a second time, and mix calls through the core with direct calls into TRVBASE on the same lock
// and the same string.
struct Entry {
    const char* name;
    void* pointer;
};

// The table in the order trvsys_map_function_pointers fills it.
std::vector<Entry> table()
{
    return {
        {"trv_malloc", reinterpret_cast<void*>(gTRVMallocPtr)},
        {"trv_calloc", reinterpret_cast<void*>(gTRVCallocPtr)},
        {"trv_realloc", reinterpret_cast<void*>(gTRVReallocPtr)},
        {"trv_free", reinterpret_cast<void*>(gTRVFreePtr)},
        {"trv_strdup", reinterpret_cast<void*>(gTRVStrdupPtr)},
        {"trv_src_create", reinterpret_cast<void*>(gTRVSrcCreatePtr)},
        {"trv_src_lock", reinterpret_cast<void*>(gTRVSrcLockPtr)},
        {"trv_src_unlock", reinterpret_cast<void*>(gTRVSrcUnlockPtr)},
        {"trv_src_destroy", reinterpret_cast<void*>(gTRVSrcDestroyPtr)},
        {"trv_version", reinterpret_cast<void*>(gTRVVersionPtr)},
    };
}

class Handle {
public:
    // RTLD_NOLOAD yields a handle only if the library is already in the process; otherwise get()
    // is null and nothing is loaded. A successful open still raises the library's reference count,
    // which the destructor gives back.
    explicit Handle(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) {}
    ~Handle()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    void* get() const { return handle_; }

private:
    void* handle_;
};

TEST(TrvSysMap, BothLibrariesExportTheTen)
{
    Handle base(TRVBASE_SONAME);
    Handle core(TRVCORE_SONAME);
    ASSERT_NE(base.get(), nullptr);
    ASSERT_NE(core.get(), nullptr);
    for (const Entry& e : table()) {
        SCOPED_TRACE(e.name);
        void* inBase = dlsym(base.get(), e.name);
        void* inCore = dlsym(core.get(), e.name);
        ASSERT_NE(inBase, nullptr);
        ASSERT_NE(inCore, nullptr);
        Dl_info info {};
        // dlsym on a handle also searches the library's dependencies, so a name found through the
        // core could live in another library. dladdr tells which file the address lies in.
        ASSERT_NE(dladdr(inCore, &info), 0);
        EXPECT_NE(std::string(info.dli_fname).find("libtrvcore.so"), std::string::npos)
            << "the core must define its own " << e.name;
        EXPECT_EQ(e.pointer, inBase) << "the pointer must reach TRVBASE";
        EXPECT_NE(e.pointer, inCore) << "a pointer to the forwarder would recurse";
    }
}

TEST(TrvSysMap, CallsResolveToTheCore)
{
    // What the rest of the toolkit links against is the forwarder.
    Handle core(TRVCORE_SONAME);
    EXPECT_EQ(reinterpret_cast<void*>(&trv_malloc), dlsym(core.get(), "trv_malloc"));
    EXPECT_EQ(reinterpret_cast<void*>(&trv_src_lock), dlsym(core.get(), "trv_src_lock"));
}

TEST(TrvSysMap, BindingAgainKeepsTheTable)
{
    // table() copies the pointer values, so this snapshot stays as it was when the globals are
    // written again.
    const std::vector<Entry> before = table();
    EXPECT_EQ(trvsys_map_function_pointers(), 0);
    const std::vector<Entry> after = table();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i].pointer, after[i].pointer) << before[i].name;
}

TEST(TrvSysMap, VersionIsTheBaseString)
{
    Handle base(TRVBASE_SONAME);
    auto baseVersion = reinterpret_cast<TRVVersionFunc>(dlsym(base.get(), "trv_version"));
    ASSERT_NE(baseVersion, nullptr);
    const char* first = trv_version(nullptr);
    // These compare addresses, not text: whatever the argument, the result must be the one string
    // TRVBASE itself returns, not a copy of it.
    EXPECT_EQ(first, trv_version(reinterpret_cast<void*>(7)));
    EXPECT_EQ(first, baseVersion(nullptr));
    EXPECT_STREQ(first, "0101");
}

TEST(TrvSysMap, LockTakenThroughCoreIsBaseLock)
{
    // A lock made by the core is one TRVBASE can release, and the reverse.
    Handle base(TRVBASE_SONAME);
    auto baseUnlock = reinterpret_cast<TRVSrcUnlockFunc>(dlsym(base.get(), "trv_src_unlock"));
    auto baseFree = reinterpret_cast<TRVFreeFunc>(dlsym(base.get(), "trv_free"));
    ASSERT_NE(baseUnlock, nullptr);
    void* lock = nullptr;
    ASSERT_EQ(trv_src_create(&lock, nullptr), 0);
    ASSERT_EQ(trv_src_lock(lock, nullptr), 0);
    EXPECT_EQ(baseUnlock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_destroy(lock, nullptr), 0);

    char* copy = trv_strdup("zuvo", nullptr);
    ASSERT_NE(copy, nullptr);
    // Allocated through the core, released by TRVBASE directly: this works only if both sides use
    // the same allocator.
    baseFree(copy, nullptr);
}

}  // namespace
