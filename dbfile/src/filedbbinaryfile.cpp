/*
 * Wraps one file descriptor for the store's files and reports failures as a TRVDBException that
 * carries the name of the call and a result. An object starts closed, takes a descriptor from one
 * of the opening methods, and gives it up in close, after which it can be opened again; reading,
 * writing, sizing and locking refuse a closed object. Steps that change the disk are announced to
 * FileDBWriteStep before the system call, so a hook sees the file as it was before the change.
 * read and write use and move the descriptor's own position, while readAt and writeAt leave it
 * alone.
 */
#include "filedbbinaryfile.h"

#include "filedbtrace.h"
#include "filedbwritestep.h"
#include "trvdbexception.h"
#include "trvfile.h"
#include "trvpath.h"
#include "trvutility.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char SOURCE[] = "dbfile/src/filedbbinaryfile";

// line is the caller's __LINE__, so the exception points at the failed call and not at this
// helper. result is mostly an errno value, but transfer passes a byte count at the end of the file
// and rename passes 1.
[[noreturn]] void fail(int line, int code, const char* call, int result)
{
    throw TRVDBException(SOURCE, line, code, call, result);
}

// An unnamed file in the directory; where O_TMPFILE is not supported, a
// named one that is unlinked at once.
int openAnonymous(const char* directory)
{
    int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A kernel that does not know O_TMPFILE sees a directory opened for writing and answers
    // EISDIR; a file system without support answers EOPNOTSUPP. Other errors go back to the caller
    // with errno as open left it.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // The pattern is appended without a separator, so directory has to end in one for the file to
    // lie inside it.
    TRVString pattern(directory);
    pattern += "trvstore.XXXXXX";
    char name[TRV_PATH_MAX];
    // The test is >= because the terminating zero needs a byte of its own.
    if (pattern.length() >= sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    pattern.copy(name, pattern.length());
    name[pattern.length()] = '\0';
    fd = mkostemp(name, O_CLOEXEC);
    // The unlinked file lives on until its descriptor is closed, so nothing is left behind even if
    // the process dies.
    if (fd >= 0)
        unlink(name);
    return fd;
}

// Only a regular file is a table: anything else is unreadable as one.
// Checked before the open (a FIFO would block it) and after it (the name
// may change in between; O_NONBLOCK keeps that open from waiting).
void requireRegular(int line, const char* path, int descriptor)
{
    struct stat info {};
    const int rc = descriptor >= 0 ? fstat(descriptor, &info) : stat(path, &info);
    // A failed stat is not reported here: the open that follows fails itself and gives the reason.
    if (rc != 0 || S_ISREG(info.st_mode))
        return;
    // The descriptor is not yet stored in the object, so nobody else would close it once fail
    // throws.
    if (descriptor >= 0)
        ::close(descriptor);
    fail(line, TRVDB_ERR_DB_READ_FAILED, "trv_open", S_ISDIR(info.st_mode) ? EISDIR : ENXIO);
}

// All n bytes through the call, which moves some from where done says and
// answers how many (0: the end of the file, < 0: errno).
template <class Call>
void transfer(int line, int code, const char* call, uint64_t n, Call move)
{
    // Short transfers are continued and interrupted ones repeated: a read of 100 bytes that gets
    // 60, then EINTR, then 40 ends with done at 100. With n = 0 no call is made.
    uint64_t done = 0;
    while (done < n) {
        const ssize_t moved = move(done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            fail(line, code, call, errno);
        // No errno exists at the end of the file, so the result is the number of bytes that did
        // arrive.
        if (moved == 0)
            fail(line, code, call, static_cast<int>(done));
        done += static_cast<uint64_t>(moved);
    }
}

}  // namespace

FileDBBinaryFile::FileDBBinaryFile() : m_descriptor(-1), m_temporary(false) {}

FileDBBinaryFile::FileDBBinaryFile(const TRVConstString& name, unsigned char accessMode)
    : FileDBBinaryFile()
{
    openExisting(name, accessMode);
}

FileDBBinaryFile::~FileDBBinaryFile()
{
    if (!isOpen())
        return;
    // An exception leaving a destructor would end the process, so a failed close is traced and
    // dropped. Callers that must know about the failure have to call close themselves.
    try {
        close();
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

void FileDBBinaryFile::checkOpen() const
{
    if (!isOpen())
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_NOT_OPENED, "");
}

void FileDBBinaryFile::checkNotOpen() const
{
    if (isOpen())
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_ALREADY_OPENED, "");
}

// The one place that changes descriptor, name and kind together; close uses it too, with -1, to
// return the object to its closed state.
void FileDBBinaryFile::opened(int descriptor, const TRVConstString& name, bool temporary)
{
    m_descriptor = descriptor;
    m_fileName = name;
    m_temporary = temporary;
}

void FileDBBinaryFile::step(const char* name, uint64_t offset, const unsigned char* bytes, uint64_t length) const
{
    FileDBWriteStep::reach(FileDBWriteStep::Step {name, m_fileName.data(), offset, bytes, length});
}

void FileDBBinaryFile::openNew(const TRVConstString& name)
{
    checkNotOpen();
    FileDBWriteStep::reach(FileDBWriteStep::Step {"create file", name.data(), 0, nullptr, 0});
    int fd = -1;
    // O_EXCL makes an existing file an error, so openNew never takes over or truncates another
    // table.
    const int rc = trv_openExclusive(fd, name.data(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (rc != 0 || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        fail(__LINE__, TRVDB_ERR_DB_CREATE_FAILED, "trv_openExclusive", rc);
    }
    opened(fd, name, false);
}

void FileDBBinaryFile::openExisting(const TRVConstString& name, unsigned char accessMode)
{
    checkNotOpen();
    requireRegular(__LINE__, name.data(), -1);
    int fd = -1;
    // This is what an access mode other than read-only or update reports: neither branch runs, fd
    // stays -1 and the open fails with EINVAL.
    int rc = EINVAL;
    const char* call = "trv_openExclusive";
    if (accessMode == TRVDBConnectInfo::ACCESSMODE_READONLY) {
        call = "trv_openSharedRead";
        rc = trv_openSharedRead(fd, name.data(), O_RDONLY | O_NONBLOCK);
    } else if (accessMode == TRVDBConnectInfo::ACCESSMODE_UPDATE) {
        rc = trv_openExclusive(fd, name.data(), O_RDWR | O_NONBLOCK, 0);
    }
    if (rc != 0 || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        fail(__LINE__, TRVDB_ERR_DB_OPEN_FAILED, call, rc);
    }
    requireRegular(__LINE__, name.data(), fd);
    opened(fd, name, false);
}

// Answers true when the file was made here and is still empty, false when an existing one was
// opened for update.
bool FileDBBinaryFile::openOrCreate(const TRVConstString& name)
{
    checkNotOpen();
    if (!exists(name)) {
        try {
            openNew(name);  // with its exclusive lock
            return true;
        } catch (const TRVDBException& failure) {
            // Made by another open meanwhile: that one is opened, or found locked.
            if (failure.getError() != TRVDB_ERR_DB_CREATE_FAILED || !exists(name))
                throw;
        }
    }
    openExisting(name, TRVDBConnectInfo::ACCESSMODE_UPDATE);
    return false;
}

// The file has no name, so m_fileName stays empty and its steps are reported under "".
void FileDBBinaryFile::openTmpFile(const TRVConstString& directory)
{
    checkNotOpen();
    FileDBWriteStep::reach(FileDBWriteStep::Step {"create temporary file", "", 0, nullptr, 0});
    const int fd = openAnonymous(directory.data());
    if (fd < 0)
        fail(__LINE__, TRVDB_ERR_DB_CREATE_FAILED, "tmpfile", errno);
    opened(fd, TRVConstString(), true);
}

// Gives a temporary file its name once its contents are ready, so that the name never shows a
// half-written file. True means the object now stands for the named file; the new directory entry
// still needs syncDirectory to be durable.
bool FileDBBinaryFile::linkTmpFile(const TRVConstString& name)
{
    checkOpen();
    FileDBWriteStep::reach(FileDBWriteStep::Step {"name temporary file", name.data(), 0, nullptr, 0});
    TRVString self("/proc/self/fd/");
    self += TRVUtility::numToString(m_descriptor);
    // The /proc entry is a symbolic link to the open file, for example /proc/self/fd/7. Without
    // AT_SYMLINK_FOLLOW, linkat would try to link that symbolic link itself.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.data(), AT_SYMLINK_FOLLOW) == 0) {
        m_fileName = name;
        m_temporary = false;
        return true;
    }
    // An existing file of that name is left untouched and reported as an error.
    if (errno == EEXIST)
        fail(__LINE__, TRVDB_ERR_DB_CREATE_FAILED, "linkat", errno);
    // The caller has to place the contents another way. This happens, for one, with a file from
    // the mkostemp branch of openAnonymous: its link count has dropped to zero and Linux refuses
    // to link it again.
    return false;
}

void FileDBBinaryFile::close()
{
    checkOpen();
    if (!m_temporary)
        trv_unlockfile(m_descriptor, 0, 1);
    // The descriptor is released whatever close reports, so it is never
    // closed twice (a second close could hit a descriptor reused meanwhile).
    const int rc = ::close(m_descriptor);
    // Saved at once, because the calls before the throw may change errno.
    const int error = errno;
    const bool temporary = m_temporary;
    // The object is marked closed before a failure is thrown, so the destructor does not try
    // again.
    opened(-1, TRVConstString(), false);
    if (rc != 0)
        fail(__LINE__, TRVDB_ERR_DB_CLOSE_FAILED, temporary ? "fclose" : "trv_close", error);
}

// Reads exactly n bytes from the current position or throws; a file that ends early is a failure,
// not a short result.
void FileDBBinaryFile::read(unsigned char* bytes, unsigned int n)
{
    checkOpen();
    transfer(__LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_read", n,
             [&](uint64_t done) { return ::read(m_descriptor, bytes + done, n - done); });
}

void FileDBBinaryFile::write(const unsigned char* bytes, unsigned int n)
{
    checkOpen();
    // The offset has to be asked of the system here, so the lseek is spent only when a hook will
    // see it.
    if (FileDBWriteStep::hooked())
        step("write", static_cast<uint64_t>(lseek(m_descriptor, 0, SEEK_CUR)), bytes, n);
    transfer(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", n,
             [&](uint64_t done) { return ::write(m_descriptor, bytes + done, n - done); });
}

void FileDBBinaryFile::readAt(uint64_t offset, unsigned char* bytes, uint64_t n)
{
    checkOpen();
    transfer(__LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_read", n, [&](uint64_t done) {
        return pread(m_descriptor, bytes + done, n - done, static_cast<off_t>(offset + done));
    });
}

void FileDBBinaryFile::writeAt(uint64_t offset, const unsigned char* bytes, uint64_t n)
{
    checkOpen();
    // Comparing with the limit minus n avoids offset + n, which could wrap around. With a limit of
    // 100 and n = 30, offsets up to 70 pass; n is tested first so that the subtraction cannot wrap
    // either.
    if (n > FILEDB_MAX_FILE_SIZE || offset > FILEDB_MAX_FILE_SIZE - n)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", EFBIG);
    step("write", offset, bytes, n);
    transfer(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", n, [&](uint64_t done) {
        return pwrite(m_descriptor, bytes + done, n - done, static_cast<off_t>(offset + done));
    });
}

uint64_t FileDBBinaryFile::setPosition(int64_t offset, int origin)
{
    checkOpen();
    // An origin other than current or end counts from the start of the file.
    const int whence = origin == FILEDB_FROM_CURRENT ? SEEK_CUR : origin == FILEDB_FROM_END ? SEEK_END : SEEK_SET;
    const off_t at = lseek(m_descriptor, static_cast<off_t>(offset), whence);
    if (at < 0)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_seek", errno);
    return static_cast<uint64_t>(at);
}

uint64_t FileDBBinaryFile::getSize() const
{
    checkOpen();
    const long size = trv_filesize(m_descriptor);
    if (size < 0)
        fail(__LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_filesize", errno);
    return static_cast<uint64_t>(size);
}

void FileDBBinaryFile::setSize(uint64_t length)
{
    checkOpen();
    if (length > FILEDB_MAX_FILE_SIZE)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_chsize", EFBIG);
    step("set length", 0, nullptr, length);
    if (trv_chsize(m_descriptor, static_cast<unsigned int>(length)) != 0)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_chsize", errno);
}

// fdatasync also writes the metadata needed to read the data back, such as a changed length. It
// does not cover the file's directory entry; syncDirectory does that.
void FileDBBinaryFile::flush()
{
    checkOpen();
    step("flush");
    if (fdatasync(m_descriptor) != 0)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "fdatasync", errno);
}

int FileDBBinaryFile::lockFlags(unsigned char accessMode)
{
    // TRV_LOCK_NOWAIT is set for every mode, so a conflicting lock is reported as a failure
    // instead of being waited for.
    return accessMode == TRVDBConnectInfo::ACCESSMODE_UPDATE ? TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE : TRV_LOCK_NOWAIT;
}

void FileDBBinaryFile::lock(unsigned int offset, unsigned int range, int flags)
{
    checkOpen();
    const int rc = trv_lockfile(m_descriptor, offset, range, flags);
    if (rc != 0)
        fail(__LINE__, TRVDB_ERR_DB_LOCK_FAILED, "trv_lockfile", rc);
}

void FileDBBinaryFile::unlock(unsigned int offset, unsigned int range)
{
    checkOpen();
    const int rc = trv_unlockfile(m_descriptor, offset, range);
    if (rc != 0)
        fail(__LINE__, TRVDB_ERR_DB_UNLOCK_FAILED, "trv_unlockfile", rc);
}

// The reference is to the member, which close empties and linkTmpFile replaces; copy the name if
// it is needed beyond that.
const TRVConstString& FileDBBinaryFile::getFileName() const
{
    checkOpen();
    return m_fileName;
}

// The object keeps ownership: a caller that closes this descriptor would leave the object holding
// a number the system may reuse.
int FileDBBinaryFile::getFileDescriptor() const
{
    checkOpen();
    return m_descriptor;
}

// The answer can be out of date as soon as it is given, which is why openOrCreate still handles a
// file that appears in between.
bool FileDBBinaryFile::exists(const TRVConstString& name)
{
    return trv_access(name.data(), 0) == 0;
}

void FileDBBinaryFile::fullPathName(TRVString& out, const TRVString& name)
{
    char full[TRV_PATH_MAX];
    if (trv_fullpath(full, name.c_str()) == nullptr)
        fail(__LINE__, TRVDB_ERR_DB_OPEN_FAILED, "trv_fullpath", ENAMETOOLONG);
    out = full;
}

void FileDBBinaryFile::remove(const TRVConstString& name)
{
    FileDBWriteStep::reach(FileDBWriteStep::Step {"remove file", name.data(), 0, nullptr, 0});
    if (unlink(name.data()) != 0)
        fail(__LINE__, TRVDB_ERR_DB_DELETE_FAILED, "trv_unlink", errno);
}

void FileDBBinaryFile::rename(const TRVConstString& oldName, const TRVConstString& newName)
{
    // The step names the new path, not the old one.
    FileDBWriteStep::reach(FileDBWriteStep::Step {"rename file", newName.data(), 0, nullptr, 0});
    if (trv_rename(oldName.data(), newName.data()) != 0)
        fail(__LINE__, TRVDB_ERR_DB_CREATE_FAILED, "trv_rename", 1);
}

TRVString FileDBBinaryFile::directoryOf(const TRVConstString& name)
{
    char directory[TRV_PATH_MAX];
    if (trv_dirname(directory, name.data()) == nullptr)
        fail(__LINE__, TRVDB_ERR_DB_OPEN_FAILED, "trv_dirname", ENAMETOOLONG);
    return TRVString(directory);
}

// name is a file, and the directory holding it is flushed. Creating, linking, renaming or removing
// a file changes that directory, and flushing the file alone does not make the change durable.
void FileDBBinaryFile::syncDirectory(const TRVConstString& name)
{
    const TRVString directory = directoryOf(name);
    FileDBWriteStep::reach(FileDBWriteStep::Step {"flush directory", directory.c_str(), 0, nullptr, 0});
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "fsync", errno);
    const int rc = fsync(fd);
    // Kept before the close below, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; their entries are durable
    // by other means.
    if (rc != 0 && error != EINVAL)
        fail(__LINE__, TRVDB_ERR_DB_WRITE_FAILED, "fsync", error);
}
