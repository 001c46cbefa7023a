/*
 * FileDBBinaryFile: one open file of the key database store.  A table file
 * is opened shared (read-only) or exclusive (update) with a non-waiting
 * lock on its first byte; a new table file is created exclusively with mode
 * 0600; a temporary file is anonymous and lives in a directory the caller
 * names (the table's own), so a rewrite never needs room elsewhere.
 *
 * Only a regular file is opened as a table: anything else under the name (a
 * directory, a FIFO, a device) is refused as unreadable (574008) without
 * waiting on it, so it is never taken for a missing or a locked table.  A
 * lock held by another open gives 574006.
 *
 * Every failure of the host becomes a TRVDBException with a fixed code and
 * the message "<call>() returned error <result>".  Offsets and lengths are
 * 64-bit; a file is never let grow past 4 GiB - 1.
 */
#ifndef FILEDBBINARYFILE_H
#define FILEDBBINARYFILE_H

#include "trvconststring.h"
#include "trvdbconnectinfo.h"
#include "trvstring.h"

#include <cstdint>

// setPosition origins.
enum FileDBOrigin { FILEDB_FROM_START = 1, FILEDB_FROM_CURRENT = 2, FILEDB_FROM_END = 3 };

// The largest length a table file may reach.
const uint64_t FILEDB_MAX_FILE_SIZE = 0xFFFFFFFFu;

class FileDBBinaryFile {
public:
    FileDBBinaryFile();
    FileDBBinaryFile(const TRVConstString& name, unsigned char accessMode);
    // Closes an open file; a failure goes to the trace.
    ~FileDBBinaryFile();

    void openNew(const TRVConstString& name);
    void openExisting(const TRVConstString& name, unsigned char accessMode);
    // Opens for update with the exclusive lock, creating the file (mode
    // 0600) when there is none; true when it was created.
    bool openOrCreate(const TRVConstString& name);
    void openTmpFile(const TRVConstString& directory);
    // Gives the open temporary file a name in its directory, which must be
    // free (574004 otherwise), so the file appears there complete or not at
    // all.  False, with nothing named, where the system cannot do that.
    bool linkTmpFile(const TRVConstString& name);
    // Afterwards nothing is open, also when the host reported a failure.
    void close();
    bool isOpen() const { return m_descriptor >= 0; }

    // Exactly n bytes at the current offset, or 574008 / 574009.
    void read(unsigned char* bytes, unsigned int n);
    void write(const unsigned char* bytes, unsigned int n);
    // The same at an offset, leaving the current offset where it is.
    void readAt(uint64_t offset, unsigned char* bytes, uint64_t n);
    void writeAt(uint64_t offset, const unsigned char* bytes, uint64_t n);
    // Origin FILEDB_FROM_*; any other value counts as from the start.
    uint64_t setPosition(int64_t offset, int origin);
    uint64_t getSize() const;
    void setSize(uint64_t length);
    // The file's data and length on disk (fdatasync).
    void flush();

    // Flag bit 0 = do not wait, bit 1 = exclusive.
    void lock(unsigned int offset, unsigned int range, int flags);
    void unlock(unsigned int offset, unsigned int range);
    // The lock flags of an access mode.
    static int lockFlags(unsigned char accessMode);

    const TRVConstString& getFileName() const;
    int getFileDescriptor() const;

    static bool exists(const TRVConstString& name);
    // The absolute form of name; a path that does not fit PATH_MAX is 574006.
    static void fullPathName(TRVString& out, const TRVString& name);
    static void remove(const TRVConstString& name);
    static void rename(const TRVConstString& oldName, const TRVConstString& newName);
    // The directory entry of name made durable (after creating or removing it).
    static void syncDirectory(const TRVConstString& name);
    // The directory part of a path, ending in "/".
    static TRVString directoryOf(const TRVConstString& name);

private:
    FileDBBinaryFile(const FileDBBinaryFile&) = delete;
    FileDBBinaryFile& operator=(const FileDBBinaryFile&) = delete;

    void checkOpen() const;
    void checkNotOpen() const;
    void step(const char* name, uint64_t offset = 0, const unsigned char* bytes = nullptr, uint64_t length = 0) const;
    void opened(int descriptor, const TRVConstString& name, bool temporary);

    int m_descriptor;
    bool m_temporary;
    TRVConstString m_fileName;
};

#endif
