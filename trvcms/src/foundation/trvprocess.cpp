// Process and thread identifiers and sleeping.
#include "trvprocess.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

uint32_t trv_getpid()
{
    return static_cast<uint32_t>(getpid());
}

uint32_t trv_gettid()
{
    return static_cast<uint32_t>(gettid());
}

int trv_sleep(unsigned int milliseconds)
{
    timespec left {static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handler must not shorten the sleep: go on with what is left.
    while (nanosleep(&left, &left) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}
