/*
 * FileDBBinaryFile: one open file of the key database store.  A table file
 * is opened shared (read-only) or exclusive (update) with a non-waiting
 * lock on its first byte; a new table file is created exclusively with mode
 * 0600; a temporary file is anonymous and lives in a directory the caller
 * names (the table's own), so a rewrite never needs room elsewhere.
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
    // Origin FILEDB_FROM_*; any other value counts as from the start.
    uint64_t setPosition(int64_t offset, int origin);
    uint64_t getSize() const;
    void setSize(uint64_t length);
    // The file's data on disk (fsync).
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
    void opened(int descriptor, const TRVConstString& name, bool temporary);

    int m_descriptor;
    bool m_temporary;
    TRVConstString m_fileName;
};

#endif
