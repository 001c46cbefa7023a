/*
 * TRVTraceImpl: the writer behind a TRVTrace.  It owns the trace file, the
 * 2048-byte record buffer, the per-thread call depths and the source lock
 * that guards all of it (and the TRVTrace that owns the writer).  Callers
 * hold the lock around every operation except lock, unlock and openFile.
 */
#ifndef TRVTRACEIMPL_H
#define TRVTRACEIMPL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class TRVTraceImpl {
public:
    static const unsigned int s_maxBufSize = 2048;
    static const char s_defaultName[];
    static const char s_startInit[];
    static const char s_turnOnMsg[];
    static const char s_turnOffMsg[];

    TRVTraceImpl(uint32_t options, uint32_t fileSize, uint32_t fileCount);
    // Closes the file (flushing it) and destroys the source lock.
    ~TRVTraceImpl();

    // 0 or the code of trv_src_create.
    int createLock();
    int lock();
    int unlock();

    // Opens a trace file for reading and appending, refusing a symbolic link
    // and anything but a regular file of this user: the file may live in a
    // shared temporary directory.  The descriptor, or -1.
    static int openFile(const char* path, bool create);

    // Takes over an open descriptor and its settings; the count is clamped
    // to 1..1000.  An open file must have been closed first.
    void attach(int descriptor, const std::string& path, uint32_t options, uint32_t fileSize, uint32_t fileCount);
    // Closes the file and clears every setting.
    void detach();
    void closeFile();
    bool isOpen() const { return m_fd != -1; }

    // One record of the calling thread, with its call-depth bookkeeping.
    int write(const char* file, uint32_t line, uint32_t level, const char* message, uint32_t length);
    // A marker record (level 1, no source, depth 0) of the calling thread.
    int writeMarker(const char* text);

    uint32_t options() const { return m_options; }
    uint32_t fileSize() const { return m_fileSize; }
    uint32_t fileCount() const { return m_fileCount; }
    const std::string& path() const { return m_path; }
    void setFileSize(uint32_t fileSize) { m_fileSize = fileSize; }
    void setFileCount(uint32_t fileCount) { m_fileCount = fileCount; }

    TRVTraceImpl(const TRVTraceImpl&) = delete;
    TRVTraceImpl& operator=(const TRVTraceImpl&) = delete;

private:
    uint32_t depthForRecord(uint32_t thread, uint32_t level);
    int bufferedWrite(const char* file, uint32_t line, uint32_t level, const char* message, uint32_t length,
                      uint32_t thread, uint32_t depth);
    std::size_t buildRecord(unsigned char* out, const char* file, std::size_t fileLength, uint32_t line,
                            uint32_t level, const char* message, uint32_t length, uint32_t thread,
                            uint32_t depth) const;
    int flushBuffer();
    int flush(const unsigned char* bytes, std::size_t count);
    void rotate();
    std::string copyName(uint32_t k) const;

    int m_fd;
    uint32_t m_options;
    uint32_t m_fileSize;
    uint32_t m_fileCount;
    std::map<uint32_t, uint32_t> m_depths;
    uint32_t m_ownerThread;
    void* m_lock;
    uint32_t m_fill;
    unsigned char m_buffer[s_maxBufSize];
    std::string m_path;
};

#endif
