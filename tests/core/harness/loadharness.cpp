// Loads libtrvcore.so into a process that does not link against it.
//
//   loadharness <path of libtrvcore.so> cycle
//       dlopen, then dlclose: the core starts and shuts down.
//   loadharness <path of libtrvcore.so> globals
//       prints whether each of the four process-wide pointers is set while the
//       core is loaded ("loaded 1111") and again after its shut-down has run
//       at exit ("shut down 0000").
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kGlobals[] = {
    "gAtomicSwapMutexPtr",
    "gLibInfoVectorMutexPtr",
    "gLibInfoVectorPtr",
    "_ZN8TRVTrace17s_defaultTracePtrE",  // TRVTrace::s_defaultTracePtr
};
const int kGlobalCount = 4;

void** g_globals[kGlobalCount];

void printGlobals(const char* label)
{
    std::printf("%s ", label);
    for (void** global : g_globals)
        std::printf("%d", *global != nullptr ? 1 : 0);
    std::printf("\n");
    std::fflush(stdout);
}

// Registered before the core is loaded, so it runs after the core's static
// objects have been destroyed at exit.
void afterShutDown()
{
    printGlobals("shut down");
}

int fail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", what, dlerror());
    return 2;
}

int cycle(const char* core)
{
    void* module = dlopen(core, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail("dlopen");
    if (dlclose(module) != 0)
        return fail("dlclose");
    return 0;
}

// The core stays mapped (RTLD_NODELETE), so its globals can still be read
// after its static destructors have run.
int globals(const char* core)
{
    std::atexit(afterShutDown);
    void* module = dlopen(core, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr)
        return fail("dlopen");
    for (int i = 0; i < kGlobalCount; ++i) {
        g_globals[i] = static_cast<void**>(dlsym(module, kGlobals[i]));
        if (g_globals[i] == nullptr)
            return fail(kGlobals[i]);
    }
    printGlobals("loaded");
    dlclose(module);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[2], "cycle") == 0)
        return cycle(argv[1]);
    if (argc == 3 && std::strcmp(argv[2], "globals") == 0)
        return globals(argv[1]);
    std::fprintf(stderr, "usage: %s <libtrvcore.so> cycle|globals\n", argv[0]);
    return 2;
}
