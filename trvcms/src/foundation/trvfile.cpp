// Descriptors with byte-range locks, size and truncation.
#include "trvfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int setLock(int descriptor, short type, unsigned int offset, unsigned int length, bool wait)
{
    // fcntl takes a length of 0 as "up to the end of the file, however far it grows", so an empty
    // range is refused instead of locking everything.
    if (length == 0)
        return EINVAL;
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;  // required for open-file-description locks
    // These locks belong to the open file description, not the process: two separate opens
    // conflict even within one process, and closing one does not drop the other's lock.
    const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    while (fcntl(descriptor, command, &range) != 0) {
        // A signal may interrupt the wait, which is then resumed; other errors, such as a
        // conflicting lock without waiting, go back as errno values.
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Locks byte 0 of a freshly opened descriptor; on failure closes it.
int lockFirstByte(int& descriptor, int flags)
{
    const int rc = trv_lockfile(descriptor, 0, 1, flags);
    if (rc != 0) {
        close(descriptor);
        descriptor = -1;
    }
    return rc;
}

int openDescriptor(int& descriptor, const char* path, int flags, int mode)
{
    if (path == nullptr) {
        descriptor = -1;
        return EINVAL;
    }
    // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to a program started by
    // exec.
    descriptor = open(path, flags | O_CLOEXEC, mode);
    return descriptor < 0 ? errno : 0;
}

}  // namespace

long trv_filesize(int descriptor)
{
    struct stat info {};
    if (fstat(descriptor, &info) != 0)
        return -1;
    return static_cast<long>(info.st_size);
}

int trv_chsize(int descriptor, unsigned int size)
{
    return ftruncate(descriptor, static_cast<off_t>(size)) == 0 ? 0 : -1;
}

int trv_fileno(FILE* stream)
{
    return stream != nullptr ? fileno(stream) : -1;
}

int trv_lockfile(int descriptor, unsigned int offset, unsigned int length, int flags)
{
    // Without the exclusive flag the lock is shared, which needs a descriptor open for reading; an
    // exclusive one needs write access.
    const short type = (flags & TRV_LOCK_EXCLUSIVE) != 0 ? F_WRLCK : F_RDLCK;
    return setLock(descriptor, type, offset, length, (flags & TRV_LOCK_NOWAIT) == 0);
}

int trv_unlockfile(int descriptor, unsigned int offset, unsigned int length)
{
    return setLock(descriptor, F_UNLCK, offset, length, false);
}

int trv_openSharedRead(int& descriptor, const char* path, int flags)
{
    const int writing = O_ACCMODE | O_APPEND | O_CREAT | O_TRUNC | O_EXCL;
    // Access, creation and truncation bits are stripped, so O_RDWR | O_CREAT opens as O_RDONLY and
    // the mode of 0 is never used.
    if (const int rc = openDescriptor(descriptor, path, (flags & ~writing) | O_RDONLY, 0))
        return rc;
    return lockFirstByte(descriptor, TRV_LOCK_NOWAIT);
}

int trv_openExclusive(int& descriptor, const char* path, int flags, int mode)
{
    // Truncating before the lock is held would empty a file that another
    // holder is using; so the lock comes first.
    if (const int rc = openDescriptor(descriptor, path, flags & ~O_TRUNC, mode))
        return rc;
    if (const int rc = lockFirstByte(descriptor, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE))
        return rc;
    if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY && ftruncate(descriptor, 0) != 0) {
        // errno is saved first because close() may change it; closing also gives up the lock.
        const int rc = errno;
        close(descriptor);
        descriptor = -1;
        return rc;
    }
    return 0;
}
