/*
 * FileDBStorage: one open table file, the base of the three table storages.
 *
 * Opening proves the password (header hash), the header's form and the
 * file's length, then the integrity of every slot (database hash) while
 * the table builds its indexes, so the file is read once; nothing is
 * written (no older file raised to the current version) before that proof.
 * All of it is read through the database's write-ahead log (FileDBLog),
 * which holds what a killed process committed and had not yet written
 * into the table.
 * Nothing is allocated for the slots before the header has been checked
 * against the file: the two slot buffers are made when first used.
 *
 * Every change is part of a transaction of the log: the slots and header
 * it touches, or the whole file for a rewrite (purge, resize), reach the
 * disk together or not at all.  The state in memory changes only once the
 * log holds the change; when the transaction (or the scope of it that made
 * the change) ends without commit, the table takes back its password and
 * rebuilds header, buffers and indexes from the log's view of the file
 * (restore).  Should that fail, the storage refuses all further use; the
 * next open reads the table as the log left it.  The database hash is kept
 * with XOR, so a slot change costs two or three MD5s of one slot or header.
 *
 * The process-wide file map gives every connection of the process to one
 * path the same storage, counted.  Callers serialise its use (the manager's
 * connect mutex); the storage's own mutex is taken by its callers around
 * every operation, never by the storage itself.
 */
#ifndef FILEDBSTORAGE_H
#define FILEDBSTORAGE_H

#include "filedbbinaryfile.h"
#include "filedbbuffer.h"
#include "filedbheader.h"
#include "filedblog.h"
#include "trvconststring.h"
#include "trvdbconnectinfo.h"
#include "trvmutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

class FileDBStorage {
public:
    static const uint32_t INITIAL_RECORD_LENGTH = 5000;
    static const uint32_t RECORD_LENGTH_STEP = 1000;
    static const uint32_t STATUS_LIVE = 1;
    static const uint32_t STATUS_DELETED = 2;

    // Opens and verifies the file as the table of that role in the
    // database of the log; the subclass's constructor then calls initialize.
    FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath, FileDBLog& log,
                  int role);
    // A table on its own, with a log of its own beside it.
    FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath);
    // Purges deleted slots when asked to (a failure is traced), leaves the
    // log (which syncs the table), then closes.
    virtual ~FileDBStorage();

protected:
    // Virtual operations in slot order: the destructor, these three, then
    // isKindOf and getInstanceName.
    virtual void validateMinorVersionNumber() = 0;
    virtual void validateFileType() = 0;
    // Rebuilds the indexes from the file: the highest record ID, 0 if none.
    virtual uint32_t buildIndexes() = 0;

public:
    virtual bool isKindOf(const TRVString& className) const;
    virtual TRVString getInstanceName() const;
    static TRVString getClassName();

    // A new empty table file: 80 bytes, slot length 5000, no slots.
    static void newFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& path, uint8_t minorVersion,
                        const unsigned char* fileType);

    // The storage registered for the path, its count raised, or null.  Its
    // password is compared under the database's lock, which every change
    // of it holds.
    static FileDBStorage* connectFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                                      const TRVString& className);
    static FileDBStorage* findFileMap(const TRVConstString& fullPath);
    static void insertFileMap(const TRVConstString& fullPath, FileDBStorage* storage, const TRVString& className);
    // The count left; 0 when the entry went (or there was none).
    static unsigned int removeFileMap(const TRVConstString& fullPath);
    // Drops one connection of a storage that another still uses; false
    // (and nothing done) for the last one.
    static bool dropShared(FileDBStorage*& storage);
    // Drops the map (at unload).
    static void deleteFileMap();

    void purge();
    void resize(uint32_t minimumLength);
    bool isRecordDeleted(FileDBBuffer& slot);

    uint8_t getMajorVersion() const { return m_header.getMajorVersionNumber(); }
    void setMinorVersion(uint8_t version);
    // The expiry and the time now as signed 32-bit values; 0 never expires.
    bool hasPasswordExpired() const;
    int32_t getPasswordExpirationTime() const { return m_header.getPasswordExpirationTime(); }
    void setPasswordExpirationTime(int32_t time);
    void setPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword, int32_t expirationTime);
    TRVString getLabel() const { return m_header.getFileLabel(); }
    void setLabel(const TRVString& label);
    void incrRecordsAllocated();

    static void xorMD5Hashes(TRVBuffer& out, const TRVBuffer& a, const TRVBuffer& b);
    // Full: over every slot of the file that the header describes (the
    // table's own file read through the log).
    void computePasswordDatabaseHash(TRVBuffer& out, FileDBBinaryFile& file, const r_buffer_t& password,
                                     FileDBHeader& header);
    // Header change: the current hash moved from one header to the other.
    void computePasswordDatabaseHash(TRVBuffer& out, FileDBHeader& oldHeader, FileDBHeader& newHeader);
    // Slot appended.
    void computePasswordDatabaseHash(TRVBuffer& out, const FileDBBuffer& slot);
    // Slot replaced.
    void computePasswordDatabaseHash(TRVBuffer& out, const FileDBBuffer& oldSlot, const FileDBBuffer& newSlot);

    // Slot changes of the tables, each one transaction with the header.
    // appendSlot returns the new slot's position; replaceSlot reads the old
    // contents into the record buffer first (so newSlot is another buffer).
    uint64_t appendSlot(const FileDBBuffer& slot);
    void replaceSlot(uint64_t position, const FileDBBuffer& newSlot);
    // The L bytes at position into the reset buffer.
    void readSlot(uint64_t position, FileDBBuffer& slot);
    // The first n bytes of the slot alone, the rest of the buffer zero and
    // unused (so a get past them raises); the whole slot where n covers it
    // or the open is still hashing the slots it reads.  Whether the prefix
    // held what the caller needs is the caller's to tell.
    void readSlotPrefix(uint64_t position, FileDBBuffer& slot, uint32_t n);

    const FileDBHeader& getHeader() const { return m_header; }
    const TRVConstString& getFileName() const { return m_file.getFileName(); }
    const TRVDBConnectInfo::FILE& getConnectInfo() const { return m_connectInfo; }
    FileDBBuffer& getRecordBuffer() { return slotBuffer(m_recordBuffer); }
    FileDBBuffer& getWorkBuffer() { return slotBuffer(m_workBuffer); }
    // The table's kept digests, for the index keys of the records it takes
    // and is asked for, under the table's mutex.
    FileDBDigest& getDigest() const { return m_digest; }
    TRVMutex& getMutex() { return m_mutex; }
    FileDBLog& getLog() { return *m_log; }
    // Back to the password and purge mark kept before a change that was
    // undone, the rest rebuilt from the log's view of the file.
    void restore(const TRVBuffer& password, bool purgeOnClose);
    uint32_t getLastRecordID() const { return m_lastRecordID; }
    void setLastRecordID(uint32_t id) { m_lastRecordID = id; }
    void setPurgeOnClose() { m_purgeOnClose = true; }
    // Raised by every change that can alter or remove a stored record or
    // move it (a slot replaced, a header written, a rewrite, an undo), not
    // by an append; false once the storage refuses use.
    bool getChangeCount(uint64_t& count) const;

protected:
    // The subclass constructor's checks and index build.
    void initialize();
    // Whether rebuilding the indexes may raise an older file to the
    // current minor version (an update open, not an undo, once the file is
    // proved).
    bool mayUpgrade();

private:
    FileDBStorage(const FileDBStorage&) = delete;
    FileDBStorage& operator=(const FileDBStorage&) = delete;

    FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                  std::unique_ptr<FileDBLog> ownLog, FileDBLog* log, int role);
    void attachAndOpen(const TRVConstString& fullPath);
    void open();
    // Hashes next for the current password and writes it as one change.
    void commitHeader(FileDBHeader& next);
    // Writes a hashed header as one change and takes it as the header.
    void writeHeader(const FileDBHeader& next);
    // m_next, holding m_header's bytes.
    FileDBHeader& nextHeader();
    // The kept share of the header when its bytes are the kept ones, else
    // computed and kept: 16 bytes, valid until the next call.
    const unsigned char* headerShare(FileDBHeader& header);
    // The database hash of newHeader's file from oldHeader's, when only
    // the header changes: 16 bytes into sum.
    void databaseHashMoved(unsigned char* sum, FileDBHeader& oldHeader, FileDBHeader& newHeader);
    // The table's part in the open transaction begins.
    void touch();
    void checkIntact() const;
    // The file rebuilt from a temporary copy, as one change.
    void copyBack(FileDBBinaryFile& copy, uint64_t from, FileDBHeader& next);
    FileDBBuffer& slotBuffer(std::unique_ptr<FileDBBuffer>& buffer);
    void hashWhileVerifying(uint64_t position, const FileDBBuffer& slot);
    void finishVerifying();
    // Bytes and length of the table's own file as the log sees it, or of
    // another file as it is.
    void readFrom(FileDBBinaryFile& file, uint64_t offset, unsigned char* bytes, uint64_t n);
    uint64_t sizeOf(FileDBBinaryFile& file);
    // The length bytes at position into the slot, the rest of it zero.
    void readWhole(FileDBBinaryFile& file, uint64_t position, FileDBBuffer& slot, uint32_t length);

    std::unique_ptr<FileDBLog> m_ownLog;
    FileDBLog* m_log;
    int m_role;
    TRVDBConnectInfo::FILE m_connectInfo;
    FileDBBinaryFile m_file;
    FileDBHeader m_header;
    // The header a change is built in: one kept object, so that its MD5
    // algorithm is made once per table rather than once per change.
    FileDBHeader m_next;
    // Digesting changes nothing the table shows.
    mutable FileDBDigest m_digest;
    // The header share of the 64 bytes it was computed over, under the
    // password in force: a change starts from the share the one before it
    // computed.  Any other bytes, or a new password, compute it again.
    unsigned char m_sharedBytes[64];
    unsigned char m_share[16];
    bool m_shareKnown;
    std::unique_ptr<FileDBBuffer> m_recordBuffer;
    std::unique_ptr<FileDBBuffer> m_workBuffer;
    uint32_t m_lastRecordID;
    bool m_purgeOnClose;
    bool m_intact;
    bool m_restoring;
    bool m_closing;
    // The open's proof of the database hash, slot by slot as they are read.
    bool m_verifying;
    bool m_upgradeDeferred;
    uint32_t m_hashed;
    TRVBuffer m_verifiedHash;
    TRVMutex m_mutex;
    std::atomic<uint64_t> m_changes;
};

#endif
