/*
 * TRVTrace: binary trace records in a size-limited file that rotates
 * through numbered copies (path.1 is the newest copy).  One process-wide
 * default instance, TRVTrace::s_defaultTracePtr, serves every library; the
 * core's start-up creates it.  Several processes may share one trace file:
 * each flush holds a byte-range lock on bytes 0 to 3 of the file.
 *
 * A record is 36 bytes plus the source name and the message, every integer
 * an unsigned 32-bit big-endian word:
 *   options, time, process id, thread id, level word, call depth,
 *   N, N bytes of source name, source line, M, M bytes of message.
 *
 * Every operation reports a failure by its result and never raises, except
 * the constructors (see below).
 */
#ifndef TRVTRACE_H
#define TRVTRACE_H

#include "trvbase.h"
#include "trvstring.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sstream>

// Components: tested against the component filter, not stored.
const unsigned long TRVTRACE_COMMON = 1;
const unsigned long TRVTRACE_ASN = 2;
const unsigned long TRVTRACE_KRY = 4;
const unsigned long TRVTRACE_DB = 8;
const unsigned long TRVTRACE_VAL = 16;
const unsigned long TRVTRACE_CMS = 32;
const unsigned long TRVTRACE_SSL = 64;
const unsigned long TRVTRACE_DSK = 128;
const unsigned long TRVTRACE_DIR = 256;
const unsigned long TRVTRACE_PKCS11 = 512;

// Levels: stored in every record.  An entry record raises the thread's call
// depth, an exit record lowers it.
const unsigned long TRVTRACE_ENTER = 0x80000000UL;
const unsigned long TRVTRACE_EXIT = 0x40000000UL;
const unsigned long TRVTRACE_ENTRY = TRVTRACE_ENTER | TRVTRACE_EXIT;
const unsigned long TRVTRACE_MESSAGE = 1;
const unsigned long TRVTRACE_EXCEPTION = 2;
const unsigned long TRVTRACE_KRYALGORITHM = 4;
const unsigned long TRVTRACE_VALCHAIN = 8;

class TRVTraceImpl;

class TRV_EXPORT TRVTrace {
public:
    static constexpr unsigned int defaultFileSize = 1048576;
    static constexpr unsigned int defaultFileCount = 25;

    // The default instance: traces to "zuvo.trace" in the temporary directory
    // only when that file already exists (a regular file of this user).  A
    // source lock that cannot be made ends the process with status 8.
    TRVTrace();
    // Sets the filters and turns on; a source lock that cannot be made raises
    // TRVException 571005.
    TRVTrace(const unsigned long& options, const unsigned long& componentFilter, const unsigned long& levelFilter,
             const char* path, const unsigned int& fileSize, const unsigned int& fileCount);
    ~TRVTrace();

    // Opens a new trace file (created with mode 0600 when missing); 1 when
    // the turned-on marker was written.  A file count of 0 becomes 1 and one
    // above 1000 becomes 1000.  Values that do not fit 32 bits give 0.
    int turnOn(const unsigned long& options, const unsigned long& componentFilter, const unsigned long& levelFilter,
               const char* path, const unsigned int& fileSize, const unsigned int& fileCount);
    int turnOff();

    int isOn() const;
    unsigned long getOptions() const;
    unsigned int getFileSize() const;
    unsigned int getFileCount() const;
    TRVString getFileName() const;

    unsigned int setFileSize(const unsigned int& fileSize);
    unsigned int setFileCount(const unsigned int& fileCount);
    int setFilter(const unsigned long& componentFilter, const unsigned long& levelFilter);

    // One record when the trace is on, without any filter test.
    int write(const char* file, const unsigned int& line, const unsigned long& level, const char* message,
              const unsigned int& length);

    static TRVTrace* s_defaultTracePtr;

    static TRVTrace* getDefaultTrace() { return s_defaultTracePtr; }

    // Reads the on flag and both filters without the lock, so it costs next
    // to nothing when tracing is off.
    bool isActive(const unsigned long& component, const unsigned long& level) const
    {
        return m_on.load(std::memory_order_relaxed) != 0 &&
               (m_componentFilter.load(std::memory_order_relaxed) & component) != 0 &&
               (m_levelFilter.load(std::memory_order_relaxed) & level) != 0;
    }

    int write(const char* file, const unsigned int& line, const unsigned long& component, const unsigned long& level,
              const char* text)
    {
        if (!isActive(component, level) || text == nullptr)
            return 0;
        const unsigned int length = textLength(text);
        return write(file, line, level, text, length) != 0 ? 1 : 0;
    }

    int write(const char* file, const unsigned int& line, const unsigned long& component, const unsigned long& level,
              const std::ostringstream& text)
    {
        if (!isActive(component, level))
            return 0;
        const std::string message = text.str();
        if (message.empty())
            return 0;
        return write(file, line, level, message.c_str(), textLength(message.c_str(), message.size())) != 0 ? 1 : 0;
    }

    TRVTrace(const TRVTrace&) = delete;
    TRVTrace& operator=(const TRVTrace&) = delete;

private:
    static unsigned int textLength(const char* text, std::size_t n = std::string::npos)
    {
        if (n == std::string::npos)
            n = std::strlen(text);
        return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(n);
    }
    // Sets the on flag from the file and releases the lock; rc, or 0 when
    // the release failed (the file is then closed).
    int releaseAfterWrite(int rc);

    std::atomic<uint32_t> m_on;
    std::atomic<uint32_t> m_componentFilter;
    std::atomic<uint32_t> m_levelFilter;
    TRVTraceImpl* m_impl;
};

#endif
