// What every CMSKeyDatabase native does first and last: it checks that the
// environment, the object and its class are there, and no C++ exception
// leaves it for the virtual machine (exhausted memory gives the native's
// failure result).
#ifndef NATIVECALL_H
#define NATIVECALL_H

#include "javaclass.h"
#include "trvkm.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace nativecall {

inline bool callerPresent(JNIEnv* env, jobject self)
{
    if (env == nullptr || self == nullptr || javaclass::pending(env))
        return false;
    const jclass type = env->GetObjectClass(self);
    if (type == nullptr)
        return false;
    env->DeleteLocalRef(type);
    return true;
}

// failed: the native's answer for a missing caller; exhausted memory gives
// it too, or TRVKM_ERR_MEMORY_ALLOCATE from a native with a code.
template <class Result, class Body>
Result run(JNIEnv* env, jobject self, Result failed, Body body)
{
    if (!callerPresent(env, self))
        return failed;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if constexpr (std::is_same<Result, jint>::value)
            return TRVKM_ERR_MEMORY_ALLOCATE;
        return failed;
    }
}

// Key-management seconds from Java milliseconds; false when they leave the
// signed 32-bit range, which the database stores.
inline bool secondsOf(jlong milliseconds, long& seconds)
{
    const jlong s = milliseconds / 1000;
    if (s < INT32_MIN || s > INT32_MAX)
        return false;
    seconds = static_cast<long>(s);
    return true;
}

}  // namespace nativecall

#endif
