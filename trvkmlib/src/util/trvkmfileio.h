/*
 * Reading a file descriptor to the requested count, past interruptions.
 */
#ifndef TRVKMFILEIO_H
#define TRVKMFILEIO_H

#include <cerrno>
#include <cstddef>
#include <unistd.h>

// The count read: short only at the end of the file or on an error.
inline size_t KMReadUpTo(int fd, void* bytes, size_t length)
{
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, static_cast<char*>(bytes) + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

#endif
