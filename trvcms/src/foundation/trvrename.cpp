// trv_rename: a move that works across file systems and never leaves the
// data in neither place.  The copy is made under a temporary name beside the
// target and flushed before it replaces the target, so a crash or a full
// disk at any point leaves the old file, and the old file goes only after
// the new one is in place.
#include "trvfile.h"
#include "trvpath.h"
#include "trvpathtext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool closeNow()
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// Removes the temporary copy unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(char* name) : name_(name) {}
    ~TemporaryName()
    {
        if (name_ != nullptr)
            unlink(name_);
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { name_ = nullptr; }

private:
    char* name_;
};

bool writeAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool copyContents(int from, int to)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(from, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, chunk, static_cast<size_t>(n)))
            return false;
    }
}

bool sameFile(const struct stat& a, const char* path)
{
    struct stat b {};
    return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the rename itself durable before the old name is deleted.
void syncDirectoryOf(const char* path)
{
    char directory[TRV_PATH_MAX];
    if (trv_dirname(directory, path) == nullptr)
        return;
    Descriptor fd(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        fsync(fd.get());
}

bool moveFile(const char* oldPath, const char* newPath)
{
    Descriptor source(open(oldPath, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!source.valid() || fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (sameFile(info, newPath))
        return true;

    char temporary[TRV_PATH_MAX];
    const int n = snprintf(temporary, sizeof temporary, "%s.XXXXXX", newPath);
    if (n < 0 || n >= TRV_PATH_MAX)
        return false;
    Descriptor copy(mkostemp(temporary, O_CLOEXEC));
    if (!copy.valid())
        return false;
    TemporaryName cleanup(temporary);
    if (fchmod(copy.get(), info.st_mode & 0777) != 0 || !copyContents(source.get(), copy.get())
        || fsync(copy.get()) != 0 || !copy.closeNow())
        return false;
    if (rename(temporary, newPath) != 0)
        return false;
    cleanup.keep();
    syncDirectoryOf(newPath);
    return unlink(oldPath) == 0;
}

}  // namespace

int trv_rename(const char* oldPath, const char* newPath)
{
    if (oldPath == nullptr || newPath == nullptr || !trvpathtext::fits(oldPath)
        || !trvpathtext::fits(newPath))
        return 1;
    return moveFile(oldPath, newPath) ? 0 : 1;
}
