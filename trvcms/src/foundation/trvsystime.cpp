// Time conversions with the reentrant runtime functions, into the caller's
// storage.
#include "trvsystime.h"

char* trv_asctime(const tm* time, char* buffer)
{
    if (time == nullptr || buffer == nullptr)
        return nullptr;
    // glibc writes at most 26 bytes and fails (null) for a year that does
    // not fit them.
    return asctime_r(time, buffer);
}

char* trv_ctime(long time, char* buffer)
{
    tm local {};
    if (buffer == nullptr || trv_localtime(time, &local) == nullptr)
        return nullptr;
    return trv_asctime(&local, buffer);
}

tm* trv_localtime(long time, tm* out)
{
    if (out == nullptr)
        return nullptr;
    const time_t value = static_cast<time_t>(time);
    return localtime_r(&value, out);
}

tm* trv_gmtime(long time, tm* out)
{
    if (out == nullptr)
        return nullptr;
    const time_t value = static_cast<time_t>(time);
    return gmtime_r(&value, out);
}
