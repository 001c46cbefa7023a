/*
 * Turns trace calls into binary records, gathers them in a fixed buffer and appends them to a file
 * that several processes may share. A record goes from write or writeMarker through bufferedWrite
 * and buildRecord into the buffer, or straight to flush when it is larger than the buffer. flush
 * takes a lock on the file, rotates if the size limit would be passed, writes and unlocks. If that
 * unlock fails the file is closed, so callers must check isOpen afterwards. The source lock has to
 * be held throughout, as the buffer, descriptor and depths have no other guard.
 */
#include "trvtraceimpl.h"

#include "trvbase.h"
#include "trvbyteorder.h"
#include "trvfile.h"
#include "trvpath.h"
#include "trvprocess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char TRVTraceImpl::s_defaultName[] = "zuvo.trace";
const char TRVTraceImpl::s_startInit[] = ">>>>> TRVTrace turned on (static initialization) <<<<<";
const char TRVTraceImpl::s_turnOnMsg[] = ">>>>> TRVTrace turned on  <<<<<";
const char TRVTraceImpl::s_turnOffMsg[] = ">>>>> TRVTrace turned off <<<<<";

namespace {

const uint32_t kEnterBit = 0x80000000u;
const uint32_t kExitBit = 0x40000000u;
const uint32_t kMarkerLevel = 1;
const uint32_t kWriteThrough = 1;
// Nine words of four bytes: options, time, process, thread, level, depth, source length, line and
// message length. It must change together with buildRecord, or the buffer checks in bufferedWrite
// no longer hold.
const std::size_t kFixedRecordBytes = 36;
// Source names keep to what the record format has always carried.
const std::size_t kMaxSourceName = 259;
const uint32_t kMaxFileCount = 1000;
const std::size_t kCopyChunk = 4096;

unsigned char* putWord(unsigned char* out, uint32_t value)
{
    trv_hton(out, value);
    return out + 4;
}

unsigned char* putBytes(unsigned char* out, const void* bytes, std::size_t count)
{
    // memcpy must not be given a null pointer even for zero bytes, and both source and message may
    // be null.
    if (count != 0)
        std::memcpy(out, bytes, count);
    return out + count;
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure too; otherwise the loop could spin without
        // progress.
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

const char* sourceName(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

// Copies the live file from its start into the freshly emptied copy.
void copyFile(int from, int to)
{
    // The descriptor's offset may stand anywhere after earlier appends, and read starts from it.
    if (lseek(from, 0, SEEK_SET) != 0)
        return;
    unsigned char chunk[kCopyChunk];
    for (;;) {
        ssize_t n = ::read(from, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !writeAll(to, chunk, static_cast<std::size_t>(n)))
            return;
    }
}

}  // namespace

TRVTraceImpl::TRVTraceImpl(uint32_t options, uint32_t fileSize, uint32_t fileCount)
    : m_fd(-1),
      m_options(options),
      m_fileSize(fileSize),
      m_fileCount(fileCount),
      m_ownerThread(trv_gettid()),
      m_lock(nullptr),
      m_fill(0)
{
}

TRVTraceImpl::~TRVTraceImpl()
{
    closeFile();
    // A lock that cannot be destroyed is still held by someone; nothing is
    // left that could report it.
    if (m_lock != nullptr)
        trv_src_destroy(m_lock, nullptr);
}

int TRVTraceImpl::createLock()
{
    return trv_src_create(&m_lock, nullptr);
}

int TRVTraceImpl::lock()
{
    return trv_src_lock(m_lock, nullptr);
}

int TRVTraceImpl::unlock()
{
    return trv_src_unlock(m_lock, nullptr);
}

int TRVTraceImpl::openFile(const char* path, bool create)
{
    // O_NONBLOCK keeps a FIFO planted under the name from stalling the open;
    // it is dropped again once the file is known to be a regular one.
    int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(path, flags, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return -1;
    struct stat info;
    // The checks use the descriptor, not the path, so they apply to the very file that was opened.
    // Setting O_APPEND alone drops O_NONBLOCK and keeps appending.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void TRVTraceImpl::attach(int descriptor, const std::string& path, uint32_t options, uint32_t fileSize,
                          uint32_t fileCount)
{
    m_fd = descriptor;
    m_path = path;
    m_options = options;
    m_fileSize = fileSize;
    m_fileCount = fileCount == 0 ? 1 : (fileCount > kMaxFileCount ? kMaxFileCount : fileCount);
}

void TRVTraceImpl::detach()
{
    closeFile();
    m_path.clear();
    m_options = 0;
    m_fileSize = 0;
    m_fileCount = 0;
}

void TRVTraceImpl::closeFile()
{
    if (m_fd == -1)
        return;
    flushBuffer();
    // Tested again because flushBuffer closes the descriptor itself when the file cannot be
    // unlocked.
    if (m_fd != -1)
        ::close(m_fd);
    m_fd = -1;
    // Whatever could not be written belongs to the file just closed.
    m_fill = 0;
}

uint32_t TRVTraceImpl::depthForRecord(uint32_t thread, uint32_t level)
{
    // An existing count is kept; a new thread starts at 0. Entry adds before the depth is read and
    // exit subtracts after, so both records of a call carry the same depth: enter 1, nested enter
    // 2, its exit 2, outer exit 1. An exit without an entry stays at 0.
    auto entry = m_depths.emplace(thread, 0).first;
    if ((level & kEnterBit) != 0)
        ++entry->second;
    const uint32_t depth = entry->second;
    if ((level & kExitBit) != 0 && entry->second != 0)
        --entry->second;
    // Threads come and go; only the owner's entry stays for good.
    if (entry->second == 0 && thread != m_ownerThread)
        m_depths.erase(entry);
    return depth;
}

int TRVTraceImpl::write(const char* file, uint32_t line, uint32_t level, const char* message, uint32_t length)
{
    const uint32_t thread = trv_gettid();
    const uint32_t depth = depthForRecord(thread, level);
    return bufferedWrite(file, line, level, message, length, thread, depth);
}

int TRVTraceImpl::writeMarker(const char* text)
{
    // Markers bypass depthForRecord, so they leave the thread's call depth alone.
    return bufferedWrite(nullptr, 0, kMarkerLevel, text, static_cast<uint32_t>(std::strlen(text)), trv_gettid(), 0);
}

std::size_t TRVTraceImpl::buildRecord(unsigned char* out, const char* file, std::size_t fileLength, uint32_t line,
                                      uint32_t level, const char* message, uint32_t length, uint32_t thread,
                                      uint32_t depth) const
{
    unsigned char* p = out;
    // The order of the fields is the file format. Each text follows its length, except that the
    // line number stands between the source name and the message length.
    p = putWord(p, m_options);
    p = putWord(p, static_cast<uint32_t>(std::time(nullptr)));
    p = putWord(p, trv_getpid());
    p = putWord(p, thread);
    p = putWord(p, level);
    p = putWord(p, depth);
    p = putWord(p, static_cast<uint32_t>(fileLength));
    p = putBytes(p, file, fileLength);
    p = putWord(p, line);
    p = putWord(p, length);
    p = putBytes(p, message, length);
    return static_cast<std::size_t>(p - out);
}

int TRVTraceImpl::bufferedWrite(const char* file, uint32_t line, uint32_t level, const char* message,
                                uint32_t length, uint32_t thread, uint32_t depth)
{
    if (message == nullptr)
        length = 0;
    // The record keeps the text after the last backslash; the toolkit's unit
    // paths ("trvcms/src/trvtrace") have none and are kept whole.
    file = sourceName(file);
    const std::size_t fileLength = file != nullptr ? strnlen(file, kMaxSourceName) : 0;
    const std::size_t size = kFixedRecordBytes + fileLength + length;

    // With 2000 bytes waiting, a record of 100 does not fit the remaining 48, so the buffer goes
    // out first. A record larger than the buffer also forces this, which keeps the file in order.
    // m_fill never exceeds 2048, so the subtraction cannot wrap.
    if (size > s_maxBufSize - m_fill && flushBuffer() == 0)
        return 0;

    if (size > s_maxBufSize) {
        if (size > 0xFFFFFFFFu)
            return 0;
        auto* block = static_cast<unsigned char*>(trv_malloc(static_cast<unsigned int>(size), nullptr));
        if (block == nullptr)
            return 0;
        buildRecord(block, file, fileLength, line, level, message, length, thread, depth);
        const int rc = flush(block, size);
        trv_free(block, nullptr);
        return rc;
    }

    m_fill += static_cast<uint32_t>(
        buildRecord(m_buffer + m_fill, file, fileLength, line, level, message, length, thread, depth));
    // With a file size of 0 each record passes the limit and is flushed at once, as it is under
    // the write-through option.
    if (m_fill > m_fileSize || (m_options & kWriteThrough) != 0)
        return flushBuffer();
    return 1;
}

int TRVTraceImpl::flushBuffer()
{
    return flush(m_buffer, m_fill);
}

int TRVTraceImpl::flush(const unsigned char* bytes, std::size_t count)
{
    if (count == 0)
        return 1;
    if (m_fd == -1)
        return 0;
    // Every process that shares the file serialises its flushes, and with
    // them the rotation, on this range.
    if (trv_lockfile(m_fd, 0, 4, TRV_LOCK_EXCLUSIVE) != 0)
        return 0;

    // Read only after the file lock is held, since another process may have grown or emptied the
    // file before that.
    const long size = trv_filesize(m_fd);
    // With a limit of 1000, a file of 900 bytes and 200 to add, the file is rotated first. An
    // empty file takes a block of whatever size, so a record above the limit is still written
    // whole.
    if (size > 0 && static_cast<unsigned long>(size) + count > m_fileSize)
        rotate();

    const int rc = writeAll(m_fd, bytes, count) ? 1 : 0;

    if (trv_unlockfile(m_fd, 0, 4) != 0) {
        ::close(m_fd);
        m_fd = -1;
        m_fill = 0;
        return 0;
    }
    // The buffer is emptied even after a failed write, so those bytes are not tried again.
    m_fill = 0;
    return rc;
}

std::string TRVTraceImpl::copyName(uint32_t k) const
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%u", k);
    return m_path + suffix;
}

void TRVTraceImpl::rotate()
{
    // The count includes the live file: with 3, copy .2 is deleted, .1 becomes .2 and the live
    // content goes to .1. With 1 there are no copies and the content is just dropped.
    if (m_fileCount > 1 && copyName(m_fileCount - 1).size() < TRV_PATH_MAX) {
        // rename(2) moves the names themselves: a symbolic link planted as a
        // copy is moved or deleted, never followed.
        ::unlink(copyName(m_fileCount - 1).c_str());
        // Runs from the oldest copy down, so each target name is already free; upwards, .1 would
        // overwrite .2 before that had moved.
        for (uint32_t i = m_fileCount - 2; i >= 1; --i)
            ::rename(copyName(i).c_str(), copyName(i + 1).c_str());

        // The live file is copied and emptied, not renamed, so that processes holding it open keep
        // writing to the same file.
        const int copy = openFile(copyName(1).c_str(), true);
        if (copy != -1) {
            if (trv_chsize(copy, 0) == 0)
                copyFile(m_fd, copy);
            ::close(copy);
        }
    }
    trv_chsize(m_fd, 0);
    lseek(m_fd, 0, SEEK_SET);
}
