/*
 * Switches a trace on and off, answers for its settings and passes records to a TRVTraceImpl,
 * which does the buffering and file work. The on flag, the filters and the writer's state are
 * guarded by the writer's source lock, which each operation takes and releases itself, so none may
 * be called with the lock held. Failures of the lock or file come back as 0 or an empty value;
 * only the constructors treat a missing lock as fatal. After a write or turnOn, the on flag is set
 * again from whether the file is still open.
 */
#include "trvtrace.h"

#include "trvautoptr.h"
#include "trvexception.h"
#include "trvpath.h"
#include "trvtraceimpl.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <unistd.h>

TRVTrace* TRVTrace::s_defaultTracePtr = nullptr;

namespace {

const char kSource[] = "trvcms/src/trvtrace";
// Part of the message that reports a trace that cannot be created.
const int kLockCreateLine = 186;
const int kNoLockExitStatus = 8;

bool fits32(unsigned long value)
{
    return value <= 0xFFFFFFFFUL;
}

uint32_t word(unsigned long value)
{
    // A value too wide becomes 0 instead of losing its high bits: 0x100000001 gives 0, not 1.
    return fits32(value) ? static_cast<uint32_t>(value) : 0;
}

std::string absolutePath(const char* path)
{
    char full[TRV_PATH_MAX];
    // The writer builds the names of its rotated copies from this path, so a relative one would
    // change meaning with the working directory.
    return trv_fullpath(full, path) != nullptr ? std::string(full) : std::string(path);
}

// A value read under the source lock; the default value when the lock
// cannot be taken or released.
template <class T, class Read>
T readLocked(TRVTraceImpl& impl, Read read)
{
    if (impl.lock() != 0)
        return T();
    const T value = read(impl);
    if (impl.unlock() != 0)
        return T();
    return value;
}

// Sets a writer value under the lock and reports the new value; when the
// lock cannot be released the old value is put back and reported.
unsigned int setLocked(TRVTraceImpl& impl, uint32_t (TRVTraceImpl::*get)() const,
                       void (TRVTraceImpl::*set)(uint32_t), unsigned int value)
{
    // A 0 from here can mean a failed lock as well as an old or new value of 0.
    if (impl.lock() != 0)
        return 0;
    const uint32_t old = (impl.*get)();
    (impl.*set)(value);
    if (impl.unlock() != 0) {
        (impl.*set)(old);
        return old;
    }
    return value;
}

}  // namespace

TRVTrace::TRVTrace()
    : m_on(0),
      m_componentFilter(0xFFFFFFFFu),
      m_levelFilter(0xFFFFFFFFu),
      m_impl(new TRVTraceImpl(0, defaultFileSize, 1))
{
    if (m_impl->createLock() != 0) {
        delete m_impl;
        m_impl = nullptr;
        std::cerr << "Failed to create resource for TRVTrace, "
                  << "it is impossible to continue." << std::endl;
        // This constructor ends the process with status 8 where the other one throws.
        std::exit(kNoLockExitStatus);
    }

    char dir[TRV_PATH_MAX];
    if (trv_tmpdir(dir) == nullptr)
        return;
    const std::string path = std::string(dir) + TRVTraceImpl::s_defaultName;
    if (path.size() >= TRV_PATH_MAX)
        return;
    // Tracing during start-up is asked for by creating the file beforehand.
    const int fd = TRVTraceImpl::openFile(path.c_str(), false);
    if (fd == -1)
        return;
    m_impl->attach(fd, absolutePath(path.c_str()), 0, defaultFileSize, 1);
    // The flag must be set before the call below, since write drops records while the trace is
    // off.
    m_on = 1;
    write(nullptr, 0, TRVTRACE_MESSAGE, TRVTraceImpl::s_startInit,
          static_cast<unsigned int>(std::strlen(TRVTraceImpl::s_startInit)));
}

TRVTrace::TRVTrace(const unsigned long& options, const unsigned long& componentFilter,
                   const unsigned long& levelFilter, const char* path, const unsigned int& fileSize,
                   const unsigned int& fileCount)
    : m_on(0), m_componentFilter(word(componentFilter)), m_levelFilter(word(levelFilter)), m_impl(nullptr)
{
    // A constructor that throws gets no destructor call, so the auto pointer holds the writer
    // until its lock exists.
    TRVAutoPtr<TRVTraceImpl> impl(new TRVTraceImpl(0, 0, 0));
    if (impl->createLock() != 0)
        throw TRVException(kSource, kLockCreateLine, TRV_ERR_MUTEX_CREATE_FAILED, "");
    m_impl = impl.release();
    // The result is not examined: a path that cannot be opened gives an object that is off, not an
    // exception.
    turnOn(options, componentFilter, levelFilter, path, fileSize, fileCount);
}

TRVTrace::~TRVTrace()
{
    // Writes the closing marker while the lock still exists; deleting the writer then destroys the
    // lock.
    turnOff();
    delete m_impl;
}

int TRVTrace::turnOn(const unsigned long& options, const unsigned long& componentFilter,
                     const unsigned long& levelFilter, const char* path, const unsigned int& fileSize,
                     const unsigned int& fileCount)
{
    if (path == nullptr || !fits32(options) || !fits32(componentFilter) || !fits32(levelFilter) ||
        std::strlen(path) >= TRV_PATH_MAX)
        return 0;
    // The new file is opened before the lock is taken and the old trace touched, so a bad path
    // leaves a running trace as it was.
    const int fd = TRVTraceImpl::openFile(path, true);
    if (fd == -1)
        return 0;
    const std::string full = absolutePath(path);
    if (m_impl->lock() != 0) {
        ::close(fd);
        return 0;
    }
    // The old file gets its closing marker under its old options, and must be closed here because
    // attach simply overwrites the descriptor.
    if (m_on != 0) {
        m_impl->writeMarker(TRVTraceImpl::s_turnOffMsg);
        m_impl->closeFile();
    }
    m_componentFilter = word(componentFilter);
    m_levelFilter = word(levelFilter);
    m_impl->attach(fd, full, word(options), fileSize, fileCount);
    const int rc = m_impl->writeMarker(TRVTraceImpl::s_turnOnMsg);
    // The on flag is not set in this method; releaseAfterWrite sets it from the state of the new
    // file.
    return releaseAfterWrite(rc);
}

int TRVTrace::turnOff()
{
    // Turning off a trace that is already off also returns 1; 0 means that the lock failed.
    if (m_impl->lock() != 0)
        return 0;
    if (m_on != 0) {
        m_impl->writeMarker(TRVTraceImpl::s_turnOffMsg);
        m_impl->detach();
        m_on = 0;
        m_componentFilter = 0;
        m_levelFilter = 0;
    }
    return m_impl->unlock() == 0 ? 1 : 0;
}

int TRVTrace::isOn() const
{
    return readLocked<int>(*m_impl, [this](TRVTraceImpl&) { return static_cast<int>(m_on.load()); });
}

unsigned long TRVTrace::getOptions() const
{
    return readLocked<unsigned long>(*m_impl, [](TRVTraceImpl& impl) { return impl.options(); });
}

unsigned int TRVTrace::getFileSize() const
{
    return readLocked<unsigned int>(*m_impl, [](TRVTraceImpl& impl) { return impl.fileSize(); });
}

unsigned int TRVTrace::getFileCount() const
{
    return readLocked<unsigned int>(*m_impl, [](TRVTraceImpl& impl) { return impl.fileCount(); });
}

TRVString TRVTrace::getFileName() const
{
    // The path is copied while the lock is held. The flag is tested because closeFile, unlike
    // detach, leaves the path in the writer.
    const std::string name = readLocked<std::string>(
        *m_impl, [this](TRVTraceImpl& impl) { return m_on != 0 ? impl.path() : std::string(); });
    return TRVString(name.c_str());
}

unsigned int TRVTrace::setFileSize(const unsigned int& fileSize)
{
    // The new limit counts from the next write; nothing is flushed or rotated here.
    return setLocked(*m_impl, &TRVTraceImpl::fileSize, &TRVTraceImpl::setFileSize, fileSize);
}

unsigned int TRVTrace::setFileCount(const unsigned int& fileCount)
{
    return setLocked(*m_impl, &TRVTraceImpl::fileCount, &TRVTraceImpl::setFileCount, fileCount);
}

int TRVTrace::setFilter(const unsigned long& componentFilter, const unsigned long& levelFilter)
{
    if (!fits32(componentFilter) || !fits32(levelFilter) || m_impl->lock() != 0)
        return 0;
    const uint32_t oldComponents = m_componentFilter;
    // Both old values are kept so that a failed unlock can undo the change as a pair.
    const uint32_t oldLevels = m_levelFilter;
    m_componentFilter = static_cast<uint32_t>(componentFilter);
    m_levelFilter = static_cast<uint32_t>(levelFilter);
    if (m_impl->unlock() != 0) {
        m_componentFilter = oldComponents;
        m_levelFilter = oldLevels;
        return 0;
    }
    return 1;
}

int TRVTrace::write(const char* file, const unsigned int& line, const unsigned long& level, const char* message,
                    const unsigned int& length)
{
    if (!fits32(level) || m_impl->lock() != 0)
        return 0;
    int rc = 0;
    // The filters are not applied here: any record that arrives is written while the trace is on.
    if (m_on != 0) {
        try {
            rc = m_impl->write(file, line, static_cast<uint32_t>(level), message, length);
        } catch (const std::bad_alloc&) {
            // No room for this thread's depth entry: the record is dropped.
            rc = 0;
        }
    }
    return releaseAfterWrite(rc);
}

int TRVTrace::releaseAfterWrite(int rc)
{
    // The caller must hold the lock, which is given up here. A flush may have closed the file, so
    // the flag is taken afresh from the writer.
    m_on = m_impl->isOpen() ? 1 : 0;
    // A lock that cannot be released leaves nothing safe to write with.
    if (m_impl->unlock() != 0) {
        m_impl->closeFile();
        m_on = 0;
        return 0;
    }
    return rc;
}
