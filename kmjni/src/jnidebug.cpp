#include "jnidebug.h"

#include "trvjni.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Written by c_TRVKMInit while other natives may read it: every access of
// this code is atomic, the word itself stays a plain C pointer.
const char* debugMsgEnvExist = nullptr;

void jniDebugFromEnvironment()
{
    __atomic_store_n(&debugMsgEnvExist, std::getenv("CRDESK_JNI_DEBUG"), __ATOMIC_RELAXED);
}

bool jniDebugOn()
{
    return __atomic_load_n(&debugMsgEnvExist, __ATOMIC_RELAXED) != nullptr;
}

void jniDebug(const char* format, ...)
{
    if (!jniDebugOn())
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}
