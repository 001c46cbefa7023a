/*
 * FileDBLog: the write-ahead log of one key database, one file beside its
 * key table (the key table's name followed by ".wal", mode 0600), covering
 * every table of the database: key, request and CRL table, each by its
 * role.  A table opened on its own has a log of its own beside it.
 *
 * A change never writes a table directly.  Its new bytes (whole slots and
 * headers) are appended to the log as frames; the transaction ends in a
 * commit frame whose checksum covers every frame of it, and the commit is
 * one fdatasync of the log.  The frames wait in memory and reach the file
 * with the commit frame in one write (a large transaction writes them as
 * it goes).  Only then are the frames written into the
 * tables, unsynced.  The tables are synced at a checkpoint (when the
 * database closes, and after a commit that takes the log past its bound,
 * 4 MiB), before the log is emptied; the emptying is synced too, so a
 * checkpointed frame never comes back to be replayed over newer bytes.  So
 * on disk the order is always: frames, log sync, table writes, table sync,
 * log reset.  The log file stays from one transaction to the next; its
 * directory is synced only when the file is first made.  While the
 * database is open an emptied log keeps its length under a new header (a
 * new salt), and the next transactions overwrite it, so their syncs change
 * no file length; at close it is cut to nothing.
 *
 * File layout, big-endian:
 *   header   "TRVSWAL1", salt (8): random, new with every emptied log
 *   frames   kind (4), role (4), offset (8), length (4), then length bytes
 *     PAGE      the bytes of a table at offset
 *     LENGTH    the table's length becomes offset (no bytes)
 *     IDENTITY  device (8), inode (8) and the 80 header bytes of the table
 *               as they were on disk when the log first changed it
 *     COMMIT    checksum (8) of the salt, the previous commit's checksum
 *               and every frame since, this frame's first 20 bytes included
 *
 * Binding: a log applies only to the tables it was written for.  Every
 * table that a log's committed frames change is named by an IDENTITY frame
 * before them.  Reading a log left behind (a killed process, a power
 * failure), each such table must be the same file (device and inode) with
 * a header that is either the one recorded or one the log itself committed
 * (its frames may have reached the table already).  A log that fails this
 * for any table, or has frames of a table it never identified, is
 * discarded whole, with a trace line: a table removed and made again, or a
 * backup copied over one, never receives another file's changes.  A
 * transaction without a valid commit (the uncommitted tail) is dropped.
 *
 * Opening: an update open takes the log's exclusive lock (a read-only open
 * its shared lock, when there is a log), so another process holding the
 * database is found at once (574006).  Committed frames left behind are
 * kept as the view of the tables while they are opened and verified, then
 * written into them, synced, and the log emptied (settle).  A read-only
 * open writes nothing: it reads the tables through the committed frames.
 *
 * In the process: reads of a table go through the frames not yet in it
 * (those of the open transaction, and committed ones a failed table write
 * left there), so a transaction sees its own changes and a table write
 * that fails loses nothing (it is tried again after the next commit, and
 * the next open replays it).  The log's mutex is the database's lock:
 * every operation of a manager on the database holds it, a transaction
 * from begin to its end, so no other thread sees a change before it is
 * committed.  Scopes nest: the outermost commits; any scope that ends
 * without commit undoes exactly its own frames, and the tables it touched
 * take back their password and rebuild their state from the log's view
 * (FileDBStorage::restore).
 *
 * A log whose commit may have reached the disk without the process knowing
 * (its sync failed) refuses all further changes (574018) until reopened.
 */
#ifndef FILEDBLOG_H
#define FILEDBLOG_H

#include "filedbbinaryfile.h"
#include "trvbuffer.h"
#include "trvconststring.h"
#include "trvmutex.h"
#include "trvstring.h"

#include <cstdint>
#include <map>
#include <vector>

class FileDBStorage;

class FileDBLog {
public:
    enum Role { KEY_TABLE = 0, KEY_PAIR_TABLE = 1, CRL_TABLE = 2 };
    static const int ROLES = 3;
    static const uint64_t DEFAULT_BOUND = 4u << 20;
    // The log grows by zeroed extents of this size, so that most commits
    // overwrite bytes the file already holds and their sync writes no inode.
    static constexpr uint64_t EXTENT = 256u << 10;

    // The log of the database whose key table is at keyTablePath.
    static TRVString pathFor(const TRVConstString& keyTablePath);

    // Opens and locks the log (created for update when missing) and reads
    // what it holds; tablePaths by role, an empty path for none.
    FileDBLog(const TRVConstString& path, const std::vector<TRVString>& tablePaths, unsigned char accessMode);
    // Settles and checkpoints an update log (failures go to the trace and
    // leave the log for the next open); closes it.
    ~FileDBLog();

    // One log per path in the process, counted; callers serialise these
    // (the manager's connect mutex).  An update connect to a log opened
    // read-only fails with 574010.
    static FileDBLog* connect(const TRVConstString& path, const std::vector<TRVString>& tablePaths,
                              unsigned char accessMode);
    static FileDBLog* share(FileDBLog* log);
    // The last release closes the log and, asked to, removes its file.
    static void disconnect(FileDBLog*& log, bool removeFile);
    // Drops one user of a log that another still uses; false (and nothing
    // done) for the last one.
    static bool dropShared(FileDBLog*& log);
    // A log file that no process holds beside a table being made anew goes.
    static void removeStale(const TRVConstString& path);
    // The bound past which a commit checkpoints (tests make it small).
    static void setBound(uint64_t bytes);

    const TRVConstString& getPath() const { return m_path; }
    bool isUpdate() const { return m_update; }
    TRVMutex& mutex() { return m_mutex; }

    // A table joins with its open file; detach syncs it and, when the log
    // holds frames of it, checkpoints first.
    void attach(int role, FileDBBinaryFile& table);
    void detach(int role);
    // Writes what was left behind into the tables, syncs them and empties
    // the log, once every table it names is attached.
    void settle();
    // shrink: the log is cut to nothing rather than given a new header.
    void checkpoint(bool shrink = false);

    // A table as the log sees it: its file under the frames not yet in it.
    void read(int role, uint64_t offset, unsigned char* bytes, uint64_t n);
    uint64_t size(int role);

    // Transactions, under the mutex (taken by begin, released by the end).
    void begin();
    void commit();
    void rollback();
    // A table about to change: its state is kept by every open scope that
    // has not kept it yet.
    void touch(FileDBStorage& table, const TRVBuffer& password, bool purgeOnClose);
    void write(int role, uint64_t offset, const unsigned char* bytes, uint64_t n);
    void setLength(int role, uint64_t length);

private:
    FileDBLog(const FileDBLog&) = delete;
    FileDBLog& operator=(const FileDBLog&) = delete;

    struct Frame {
        int kind;
        int role;
        uint64_t offset;
        uint64_t length;
        uint64_t at;  // of its bytes in the log
        bool written;
        std::vector<unsigned char> bytes;  // a copy while small
    };
    struct Kept {
        FileDBStorage* table;
        TRVBuffer password;
        bool purgeOnClose;
    };
    struct Scope {
        size_t frames;
        uint64_t end;
        uint64_t sum;
        bool started;
        bool identified[ROLES];
        std::vector<Kept> kept;
    };

    // filedblogrecovery.cpp
    void load();
    bool readCommitted(std::vector<Frame>& frames, uint64_t& end, uint64_t& salt, uint64_t& sum);
    bool matchesTables(const std::vector<Frame>& frames);
    void discard(const char* why);
    // filedblog.cpp
    void append(int kind, int role, uint64_t offset, const unsigned char* bytes, uint64_t n);
    void appendFrame(int kind, int role, uint64_t offset, const unsigned char* bytes, uint64_t n);
    void appendBytes(const unsigned char* bytes, uint64_t n);
    void writePending();
    void dropPendingFrom(uint64_t end);
    void identify(int role);
    void commitFrames();
    void makeRoom(uint64_t end);
    void undo(Scope& scope);
    void writeThrough();
    // Moves the frames' copies to the spares, as many as they take.
    void keepSpareBytes() noexcept;
    void popScope() noexcept;
    void writeRun(size_t first, FileDBBinaryFile& table, std::vector<size_t>& run, std::vector<unsigned char>& bytes);
    bool superseded(size_t frame) const;
    void forgetWindowOver(const Frame& frame);
    bool allWritten() const;
    void frameBytes(const Frame& frame, uint64_t from, unsigned char* bytes, uint64_t n);
    void readAhead(int role, uint64_t offset, unsigned char* bytes, uint64_t n);
    void index();
    void indexFrames();
    void index(size_t frame);
    // The attached table of the role, for a read through the index.
    FileDBBinaryFile* indexedTable(int role) const;
    void requireUsable() const;
    void reset(bool shrink);

    TRVConstString m_path;
    std::vector<TRVString> m_tablePaths;
    bool m_update;
    FileDBBinaryFile m_file;
    TRVMutex m_mutex;
    FileDBBinaryFile* m_tables[ROLES];
    uint64_t m_salt;
    uint64_t m_end;          // where the next frame goes
    // The last bytes before m_end, not yet written to the file.
    std::vector<unsigned char> m_pending;
    // The copies of frames written through, kept for the frames that
    // follow: a change's slot is then copied without an allocation.
    std::vector<std::vector<unsigned char>> m_spareBytes;
    std::vector<Kept> m_spareKept;
    int64_t m_size = -1;     // the file's length as this log made it, -1: ask the file
    uint64_t m_sum;          // running checksum of the open transaction
    uint64_t m_chain;        // the last commit's checksum
    bool m_started;          // the header of this log is written
    bool m_identified[ROLES];
    bool m_broken;
    bool m_unindexed = false;  // the frames' index is incomplete (memory ran out)
    size_t m_committed;      // frames [0, m_committed) are committed
    std::vector<Frame> m_frames;
    std::vector<Scope> m_scopes;
    // The frames of each role by offset, and each role's length changes.
    std::multimap<std::pair<int, uint64_t>, size_t> m_pages;
    std::vector<size_t> m_lengths[ROLES];
    uint64_t m_longest[ROLES];
    int64_t m_length[ROLES];  // the length the frames give, -1: the file's
    // The file's length as the last write-through left it, -1: unknown (ask
    // the file).  Kept so that a change after a write-through needs no stat.
    int64_t m_fileLength[ROLES];
    struct Window {
        int role = -1;
        uint64_t start = 0;
        std::vector<unsigned char> bytes;
        // Where the last read of a table's file ended.
        int lastRole = -1;
        uint64_t lastEnd = 0;
    } m_window;
};

#endif
