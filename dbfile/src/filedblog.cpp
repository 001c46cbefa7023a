#include "filedblog.h"

#include "filedblogchecksum.h"
#include "filedblogformat.h"
#include "filedbstorage.h"
#include "filedbtrace.h"
#include "filedbwritestep.h"
#include "trvdbexception.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace {

const char SOURCE[] = "dbfile/src/filedblog";
// Frames up to this size keep a copy in memory, so the table write after
// the commit need not read them back.
const uint64_t COPY_LIMIT = 65536;
const uint64_t CHUNK = 65536;
// The zeroes that grow the log are written a page at a time: the page
// cache keeps each write's pages as one unit (a folio), written back whole
// when any byte of it changes, so zeroes written 64 KiB at once would make
// every later commit's sync write 64 KiB where its own bytes dirty two or
// three pages.
const uint64_t ZERO_PIECE = 4096;
// The bytes of an open transaction kept in memory before they are written.
const uint64_t PENDING_LIMIT = 256 << 10;
// Copies kept for reuse: a change of one slot and its header needs two.
const size_t SPARE_COPIES = 4;
// The most bytes of following pages written to a table at once.
const uint64_t RUN_LIMIT = 1 << 20;
// The read-ahead of a table's file.
const uint64_t WINDOW = 256 << 10;

std::atomic<uint64_t> s_bound {FileDBLog::DEFAULT_BOUND};

uint64_t newSalt()
{
    std::random_device device;
    return static_cast<uint64_t>(device()) << 32 ^ device();
}

}  // namespace

using namespace FileDBLogFormat;

TRVString FileDBLog::pathFor(const TRVConstString& keyTablePath)
{
    TRVString path(keyTablePath.data());
    path += ".wal";
    return path;
}

void FileDBLog::setBound(uint64_t bytes)
{
    s_bound.store(bytes);
}

FileDBLog::FileDBLog(const TRVConstString& path, const std::vector<TRVString>& tablePaths, unsigned char accessMode)
    : m_path(path),
      m_tablePaths(tablePaths),
      m_update(accessMode == TRVDBConnectInfo::ACCESSMODE_UPDATE),
      m_salt(newSalt()),
      m_end(0),
      m_sum(0),
      m_chain(0),
      m_started(false),
      m_broken(false),
      m_committed(0)
{
    m_tablePaths.resize(ROLES);
    m_spareBytes.reserve(SPARE_COPIES);
    for (int role = 0; role < ROLES; ++role) {
        m_tables[role] = nullptr;
        m_identified[role] = false;
        m_longest[role] = 0;
        m_length[role] = -1;
        m_fileLength[role] = -1;
    }
    if (m_update) {
        // Made once for the database's whole life: only then is its
        // directory entry synced.
        if (m_file.openOrCreate(m_path))
            FileDBBinaryFile::syncDirectory(m_path);
    } else if (FileDBBinaryFile::exists(m_path)) {
        m_file.openExisting(m_path, TRVDBConnectInfo::ACCESSMODE_READONLY);
    }
    load();
}

FileDBLog::~FileDBLog()
{
    if (!m_update || !m_file.isOpen())
        return;
    try {
        TRVMutexLocker lock(&m_mutex);
        if (!m_broken)
            checkpoint(true);
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

void FileDBLog::attach(int role, FileDBBinaryFile& table)
{
    TRVMutexLocker lock(&m_mutex);
    m_tables[role] = &table;
    m_window.role = -1;
    index();
}

void FileDBLog::detach(int role)
{
    TRVMutexLocker lock(&m_mutex);
    try {
        // What the log holds of the table goes into it while it is open;
        // then the log must no longer need the file.
        if (m_update && !m_broken && m_file.isOpen() && m_identified[role]) {
            writeThrough();
            if (allWritten())
                checkpoint();
        }
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
        // A table's destructor detaches it: nothing may leave here, and
        // what the table did not take stays in the log for the next open.
    }
    m_tables[role] = nullptr;
    m_window.role = -1;
}

void FileDBLog::settle()
{
    TRVMutexLocker lock(&m_mutex);
    if (!m_update || !m_file.isOpen())
        return;
    for (const Frame& frame : m_frames) {
        if (m_tables[frame.role] == nullptr)
            return;
    }
    writeThrough();
    // What a process left is in the tables: the log starts anew from nothing.
    if (allWritten())
        checkpoint(true);
}

void FileDBLog::checkpoint(bool shrink)
{
    TRVMutexLocker lock(&m_mutex);
    if (!m_update || !m_file.isOpen() || !m_scopes.empty())
        return;
    writeThrough();
    if (!allWritten())
        return;
    // Nothing since the last reset: no table to sync; a closing log is
    // still cut to nothing.
    if (m_end <= HEADER_SIZE) {
        if (shrink && m_file.getSize() > 0)
            reset(true);
        return;
    }
    for (int role = 0; role < ROLES; ++role) {
        if (m_identified[role] && m_tables[role] != nullptr)
            m_tables[role]->flush();
    }
    reset(shrink);
}

// Emptied and synced: no frame of this log can come back to be replayed.
// An open database's log keeps its length and takes a new header (a new
// salt, under which no frame behind it checks out), so that the commits
// that overwrite it do not change its length and their syncs write no
// more than the frames; a closing one (or one grown far past its bound by
// a large change) is cut to nothing.
void FileDBLog::reset(bool shrink)
{
    m_pending.clear();
    m_salt = newSalt();
    if (shrink || m_file.getSize() > 2 * s_bound.load()) {
        m_file.setSize(0);
        m_size = 0;
        m_end = 0;
        m_started = false;
    } else {
        unsigned char header[HEADER_SIZE];
        putHeader(header, m_salt);
        m_file.writeAt(0, header, HEADER_SIZE);
        m_end = HEADER_SIZE;
        m_started = true;
    }
    m_file.flush();
    m_chain = 0;
    for (bool& identified : m_identified)
        identified = false;
    m_frames.clear();
    m_committed = 0;
    index();
}

void FileDBLog::requireUsable() const
{
    if (!m_update || !m_file.isOpen())
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_NOT_SUPPORTED, "");
    if (m_broken)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "a failed commit awaits the next open");
}

void FileDBLog::begin()
{
    m_mutex.lock();
    if (m_scopes.empty())
        m_sum = FileDBLogChecksum::seed(m_salt, m_chain);
    Scope scope {m_frames.size(), m_end, m_sum, m_started, {}, {}};
    std::copy(m_identified, m_identified + ROLES, scope.identified);
    scope.kept.swap(m_spareKept);
    try {
        m_scopes.push_back(std::move(scope));
    } catch (...) {
        m_mutex.unlock();
        throw;
    }
}

void FileDBLog::commit()
{
    if (m_scopes.size() > 1) {
        popScope();
        m_mutex.unlock();
        return;
    }
    try {
        if (m_frames.size() > m_committed)
            commitFrames();
    } catch (...) {
        undo(m_scopes.back());
        popScope();
        m_mutex.unlock();
        throw;
    }
    popScope();
    // Committed: a table that cannot take the frames now keeps them in the
    // log, where reads find them and the next commit or open writes them.
    try {
        if (m_committed > 0 && m_update)
            writeThrough();
        if (m_end > s_bound.load())
            checkpoint();
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
        // Whatever else the table write ran into (memory), the change is
        // committed: telling the caller it failed would have it undo a
        // change that stays, and the database's lock must be let go.
    }
    m_mutex.unlock();
}

void FileDBLog::rollback()
{
    undo(m_scopes.back());
    popScope();
    m_mutex.unlock();
}

// The scope's list of kept tables, emptied, serves the next scope: a
// transaction then keeps its table without an allocation.
void FileDBLog::popScope() noexcept
{
    std::vector<Kept>& kept = m_scopes.back().kept;
    kept.clear();
    if (kept.capacity() > m_spareKept.capacity())
        m_spareKept.swap(kept);
    m_scopes.pop_back();
}

void FileDBLog::touch(FileDBStorage& table, const TRVBuffer& password, bool purgeOnClose)
{
    for (Scope& scope : m_scopes) {
        const bool kept = std::any_of(scope.kept.begin(), scope.kept.end(),
                                      [&](const Kept& k) { return k.table == &table; });
        if (!kept)
            scope.kept.push_back(Kept {&table, password, purgeOnClose});
    }
}

void FileDBLog::write(int role, uint64_t offset, const unsigned char* bytes, uint64_t n)
{
    identify(role);
    append(PAGE, role, offset, bytes, n);
}

void FileDBLog::setLength(int role, uint64_t length)
{
    identify(role);
    append(LENGTH, role, length, nullptr, 0);
}

// The table as it is on disk before the log first changes it.
void FileDBLog::identify(int role)
{
    if (m_identified[role])
        return;
    FileDBBinaryFile* table = m_tables[role];
    if (table == nullptr)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_NOT_OPENED, "");
    struct stat info {};
    if (fstat(table->getFileDescriptor(), &info) != 0)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_READ_FAILED, "fstat", errno);
    unsigned char identity[IDENTITY_SIZE];
    put64(identity, static_cast<uint64_t>(info.st_dev));
    put64(identity + 8, static_cast<uint64_t>(info.st_ino));
    table->readAt(0, identity + 16, TABLE_HEADER_SIZE);
    append(IDENTITY, role, 0, identity, sizeof identity);
    m_identified[role] = true;
}

void FileDBLog::append(int kind, int role, uint64_t offset, const unsigned char* bytes, uint64_t n)
{
    requireUsable();
    if (n > FILEDB_MAX_FILE_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", EFBIG);
    const uint64_t end = m_end;
    const bool started = m_started;
    try {
        appendFrame(kind, role, offset, bytes, n);
    } catch (...) {
        // The log as it was before this frame, wherever it failed.
        if (m_frames.size() > 0 && m_frames.back().at >= end)
            m_frames.pop_back();
        dropPendingFrom(end);
        m_end = end;
        m_started = started;
        throw;
    }
}

void FileDBLog::appendFrame(int kind, int role, uint64_t offset, const unsigned char* bytes, uint64_t n)
{
    if (!m_started) {
        unsigned char header[HEADER_SIZE];
        putHeader(header, m_salt);
        appendBytes(header, HEADER_SIZE);
        m_started = true;
    }
    unsigned char head[FRAME_HEAD_SIZE];
    putFrameHead(head, kind, role, offset, n);
    Frame frame {kind, role, offset, n, m_end + FRAME_HEAD_SIZE, false, {}};
    if (n <= COPY_LIMIT) {
        if (!m_spareBytes.empty()) {
            frame.bytes.swap(m_spareBytes.back());
            m_spareBytes.pop_back();
        }
        frame.bytes.assign(bytes, bytes + n);
    }
    m_frames.push_back(std::move(frame));
    appendBytes(head, FRAME_HEAD_SIZE);
    if (n <= COPY_LIMIT) {
        appendBytes(bytes, n);
    } else {
        // A large frame goes to the file at once, its head before it:
        // reads of the open transaction find its bytes there.
        writePending();
        makeRoom(m_end + n);
        m_file.writeAt(m_end, bytes, n);
        m_end += n;
    }
    m_sum = FileDBLogChecksum::add(FileDBLogChecksum::add(m_sum, head, FRAME_HEAD_SIZE), bytes, n);
    index(m_frames.size() - 1);
}

// The open transaction's bytes wait in memory and reach the file with its
// commit frame in one write; a transaction too large to wait writes them
// as it goes.  Either way nothing of it counts before the commit frame's
// checksum is on disk, so the crash argument is that of one write per
// frame.
void FileDBLog::appendBytes(const unsigned char* bytes, uint64_t n)
{
    m_pending.insert(m_pending.end(), bytes, bytes + n);
    m_end += n;
    if (m_pending.size() >= PENDING_LIMIT)
        writePending();
}

void FileDBLog::writePending()
{
    if (m_pending.empty())
        return;
    const uint64_t at = m_end - m_pending.size();
    makeRoom(m_end);
    m_file.writeAt(at, m_pending.data(), m_pending.size());
    m_pending.clear();
}

// The bytes of the log from `end` on are no longer the log's.
void FileDBLog::dropPendingFrom(uint64_t end)
{
    const uint64_t start = m_end - m_pending.size();
    m_pending.resize(end > start ? static_cast<size_t>(end - start) : 0);
}

// Zeroes the log from its end up to the extent that holds `end`.  Zeroes
// are no frame of any salt, so a tail of them reads as nothing committed.
void FileDBLog::makeRoom(uint64_t end)
{
    if (m_size < 0)
        m_size = static_cast<int64_t>(m_file.getSize());
    if (end <= static_cast<uint64_t>(m_size))
        return;
    static const unsigned char zeroes[ZERO_PIECE] = {};
    const uint64_t target = (end + EXTENT - 1) / EXTENT * EXTENT;
    for (uint64_t at = static_cast<uint64_t>(m_size); at < target; at += ZERO_PIECE)
        m_file.writeAt(at, zeroes, std::min(ZERO_PIECE, target - at));
    m_size = static_cast<int64_t>(target);
}

void FileDBLog::commitFrames()
{
    unsigned char record[FRAME_HEAD_SIZE + 8];
    putFrameHead(record, COMMIT, 0, 0, 8);
    const uint64_t sum = FileDBLogChecksum::add(m_sum, record, FRAME_HEAD_SIZE);
    put64(record + FRAME_HEAD_SIZE, sum);
    m_pending.insert(m_pending.end(), record, record + sizeof record);
    const uint64_t end = m_end + sizeof record;
    try {
        makeRoom(end);
        // From the write of the commit frame on, the transaction may be on
        // disk.
        FileDBWriteStep::reach(FileDBWriteStep::Step {"commit", m_path.data(), 0, nullptr, 0});
        m_file.writeAt(end - m_pending.size(), m_pending.data(), m_pending.size());
    } catch (...) {
        m_pending.resize(m_pending.size() - sizeof record);
        throw;
    }
    m_pending.clear();
    try {
        m_file.flush();
    } catch (...) {
        // The commit may be on disk or not: only a new open can tell.
        m_broken = true;
        throw;
    }
    m_end = end;
    m_chain = sum;
    m_committed = m_frames.size();
}

void FileDBLog::undo(Scope& scope)
{
    dropPendingFrom(scope.end);
    m_frames.resize(scope.frames);
    m_end = scope.end;
    m_sum = scope.sum;
    m_started = scope.started;
    std::copy(scope.identified, scope.identified + ROLES, m_identified);
    try {
        index();
    } catch (...) {
        // Out of memory: the log is unindexed and refuses reads and
        // changes until the next open reads it again.  An undo runs where
        // a failure is already on its way out, or in a destructor, and the
        // database's lock must be let go after it.
    }
    for (Kept& kept : scope.kept)
        kept.table->restore(kept.password, kept.purgeOnClose);
}

// The committed frames into their tables, each table in log order; a
// table that fails, or is not attached, keeps the rest of its frames here.
// A page that a later committed frame writes over whole is not written,
// and pages that follow one another in a table go in one write: a change
// of many slots, each with the table's header, costs a write per run of
// slots and one for the header.
void FileDBLog::writeThrough()
{
    bool blocked[ROLES] = {false, false, false};
    std::vector<unsigned char> chunk;
    std::vector<size_t> run;
    for (size_t i = 0; i < m_committed; ++i) {
        Frame& frame = m_frames[i];
        if (frame.written || blocked[frame.role])
            continue;
        FileDBBinaryFile* table = m_tables[frame.role];
        if (table == nullptr) {
            blocked[frame.role] = true;
            continue;
        }
        if (superseded(i)) {
            frame.written = true;
            continue;
        }
        try {
            if (frame.kind == LENGTH) {
                forgetWindowOver(frame);
                table->setSize(frame.offset);
            } else if (frame.kind == PAGE && !frame.bytes.empty()) {
                writeRun(i, *table, run, chunk);
                continue;
            } else if (frame.kind == PAGE) {
                forgetWindowOver(frame);
                chunk.resize(CHUNK);
                for (uint64_t done = 0; done < frame.length; done += CHUNK) {
                    const uint64_t piece = std::min(CHUNK, frame.length - done);
                    m_file.readAt(frame.at + done, chunk.data(), piece);
                    table->writeAt(frame.offset + done, chunk.data(), piece);
                }
            }
            frame.written = true;
        } catch (const TRVException& failure) {
            traceDroppedFailure(failure);
            blocked[frame.role] = true;
        }
    }
    if (m_scopes.empty() && allWritten()) {
        // Every frame is in its table: the lengths the frames gave are now
        // the files' own.
        int64_t lengths[ROLES];
        for (int role = 0; role < ROLES; ++role)
            lengths[role] = m_length[role] >= 0 ? m_length[role] : m_fileLength[role];
        keepSpareBytes();
        m_frames.clear();
        m_committed = 0;
        index();
        std::copy(lengths, lengths + ROLES, m_fileLength);
    }
}

// The spares' room is reserved when the log is made, so this allocates
// nothing.
void FileDBLog::keepSpareBytes() noexcept
{
    for (Frame& frame : m_frames) {
        if (m_spareBytes.size() >= SPARE_COPIES)
            return;
        if (frame.bytes.capacity() > 0) {
            m_spareBytes.emplace_back();
            m_spareBytes.back().swap(frame.bytes);
        }
    }
}

// Frame `first` (a page held in memory) and the pages of its table that
// continue it, in one write.  Between them the table may have only
// superseded pages, which are never written, so the table still takes its
// pages in log order.
void FileDBLog::writeRun(size_t first, FileDBBinaryFile& table, std::vector<size_t>& run,
                         std::vector<unsigned char>& bytes)
{
    const int role = m_frames[first].role;
    run.assign(1, first);
    uint64_t end = m_frames[first].offset + m_frames[first].length;
    for (size_t k = first + 1; k < m_committed && end - m_frames[first].offset < RUN_LIMIT; ++k) {
        const Frame& next = m_frames[k];
        if (next.role != role || next.kind == IDENTITY || next.written)
            continue;
        const bool skipped = superseded(k);
        if (!skipped && (next.kind != PAGE || next.bytes.empty() || next.offset != end))
            break;
        if (!skipped) {
            run.push_back(k);
            end += next.length;
        }
    }
    for (size_t k : run)
        forgetWindowOver(m_frames[k]);
    if (run.size() == 1) {
        table.writeAt(m_frames[first].offset, m_frames[first].bytes.data(), m_frames[first].length);
    } else {
        bytes.clear();
        for (size_t k : run)
            bytes.insert(bytes.end(), m_frames[k].bytes.begin(), m_frames[k].bytes.end());
        table.writeAt(m_frames[first].offset, bytes.data(), bytes.size());
    }
    for (size_t k : run)
        m_frames[k].written = true;
}

// A committed page whose bytes a later committed page of the same offset
// writes over whole: whatever comes between (a length change too), the
// later page decides those bytes.
bool FileDBLog::superseded(size_t i) const
{
    const Frame& frame = m_frames[i];
    if (frame.kind != PAGE)
        return false;
    const auto range = m_pages.equal_range(std::make_pair(frame.role, frame.offset));
    // The pages of one offset are kept in log order: the last is the one
    // that stays.
    for (auto at = range.second; at != range.first;) {
        const size_t j = (--at)->second;
        if (j <= i)
            return false;
        if (j >= m_committed)
            continue;
        return m_frames[j].length >= frame.length;
    }
    return false;
}

// The window stays while the writes pass beside it: an insert appends
// slots far from the records that the next insert reads again.  A length
// change forgets it when the new end falls inside or before it.  Done
// before the write, so that a write that fails halfway is read again.
void FileDBLog::forgetWindowOver(const Frame& frame)
{
    if (m_window.role != frame.role || frame.kind == IDENTITY)
        return;
    const uint64_t end = m_window.start + m_window.bytes.size();
    const bool touches = frame.kind == LENGTH
                             ? frame.offset < end
                             : frame.offset < end && frame.offset + frame.length > m_window.start;
    if (touches)
        m_window.role = -1;
}

bool FileDBLog::allWritten() const
{
    for (size_t i = 0; i < m_committed; ++i) {
        if (!m_frames[i].written && m_frames[i].kind != IDENTITY)
            return false;
    }
    return true;
}

// A log whose frames could not all be indexed would have reads miss
// committed bytes, so it takes no reads or changes until it is indexed.
void FileDBLog::index()
{
    try {
        indexFrames();
    } catch (...) {
        m_unindexed = true;
        m_broken = true;
        throw;
    }
    m_unindexed = false;
}

void FileDBLog::indexFrames()
{
    m_pages.clear();
    for (int role = 0; role < ROLES; ++role) {
        m_lengths[role].clear();
        m_longest[role] = 0;
        m_length[role] = -1;
        m_fileLength[role] = -1;
    }
    for (size_t i = 0; i < m_frames.size(); ++i)
        index(i);
}

void FileDBLog::index(size_t i)
{
    const Frame& frame = m_frames[i];
    if (frame.kind != PAGE && frame.kind != LENGTH)
        return;
    const int role = frame.role;
    if (m_length[role] < 0) {
        // The length the table has under the frames starts from its file;
        // frames read back before the table is attached wait for it.
        if (m_tables[role] == nullptr) {
            m_length[role] = -2;
        } else {
            m_length[role] = m_fileLength[role] >= 0 ? m_fileLength[role]
                                                     : static_cast<int64_t>(m_tables[role]->getSize());
        }
    }
    if (frame.kind == LENGTH) {
        m_lengths[role].push_back(i);
        if (m_length[role] != -2)
            m_length[role] = static_cast<int64_t>(frame.offset);
        return;
    }
    m_pages.emplace(std::make_pair(role, frame.offset), i);
    m_longest[role] = std::max(m_longest[role], frame.length);
    if (m_length[role] != -2)
        m_length[role] = std::max<int64_t>(m_length[role], static_cast<int64_t>(frame.offset + frame.length));
}

uint64_t FileDBLog::size(int role)
{
    TRVMutexLocker lock(&m_mutex);
    FileDBBinaryFile* table = indexedTable(role);
    return m_length[role] >= 0 ? static_cast<uint64_t>(m_length[role]) : table->getSize();
}

FileDBBinaryFile* FileDBLog::indexedTable(int role) const
{
    FileDBBinaryFile* table = m_tables[role];
    if (table == nullptr)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_NOT_OPENED, "");
    if (m_unindexed)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "the log awaits the next open");
    return table;
}

void FileDBLog::frameBytes(const Frame& frame, uint64_t from, unsigned char* bytes, uint64_t n)
{
    if (!frame.bytes.empty())
        std::copy(frame.bytes.begin() + static_cast<ptrdiff_t>(from),
                  frame.bytes.begin() + static_cast<ptrdiff_t>(from + n), bytes);
    else
        m_file.readAt(frame.at + from, bytes, n);
}

// A table's file read in windows: the slots of an open, or of a walk over
// the table, come from one read of many.  Only this log writes the
// tables, and it forgets the window wherever it writes over it.  A read
// that does not go on where the last one ended (a lookup's slot) is read
// alone: a window for it would copy a window's bytes for one slot's.
void FileDBLog::readAhead(int role, uint64_t offset, unsigned char* bytes, uint64_t n)
{
    FileDBBinaryFile* table = m_tables[role];
    const bool inside = m_window.role == role && offset >= m_window.start &&
                        n <= m_window.bytes.size() && offset - m_window.start <= m_window.bytes.size() - n;
    const bool onward = m_window.lastRole == role && m_window.lastEnd == offset;
    m_window.lastRole = role;
    m_window.lastEnd = offset + n;
    if (!inside && !onward) {
        table->readAt(offset, bytes, n);
        return;
    }
    if (!inside) {
        const uint64_t size = table->getSize();
        if (n > WINDOW || offset >= size || n > size - offset) {
            table->readAt(offset, bytes, n);
            return;
        }
        m_window.role = -1;
        m_window.bytes.resize(std::min<uint64_t>(WINDOW, size - offset));
        table->readAt(offset, m_window.bytes.data(), m_window.bytes.size());
        m_window.role = role;
        m_window.start = offset;
    }
    std::copy_n(m_window.bytes.data() + (offset - m_window.start), n, bytes);
}

// The table's own bytes, then every frame over the range in log order.
void FileDBLog::read(int role, uint64_t offset, unsigned char* bytes, uint64_t n)
{
    TRVMutexLocker lock(&m_mutex);
    FileDBBinaryFile* table = indexedTable(role);
    if (m_length[role] < 0) {
        readAhead(role, offset, bytes, n);
        return;
    }
    const uint64_t length = static_cast<uint64_t>(m_length[role]);
    if (offset > length || n > length - offset)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_read", 0);
    std::fill(bytes, bytes + n, 0);
    const uint64_t fileSize = table->getSize();
    if (offset < fileSize)
        table->readAt(offset, bytes, std::min(n, fileSize - offset));
    std::vector<size_t> over(m_lengths[role]);
    const uint64_t from = offset > m_longest[role] ? offset - m_longest[role] : 0;
    for (auto at = m_pages.lower_bound(std::make_pair(role, from));
         at != m_pages.end() && at->first.first == role && at->first.second < offset + n; ++at) {
        const Frame& frame = m_frames[at->second];
        if (frame.offset + frame.length > offset)
            over.push_back(at->second);
    }
    std::sort(over.begin(), over.end());
    for (size_t i : over) {
        const Frame& frame = m_frames[i];
        if (frame.kind == LENGTH) {
            if (frame.offset < offset + n)
                std::fill(bytes + (frame.offset > offset ? frame.offset - offset : 0), bytes + n, 0);
            continue;
        }
        const uint64_t start = std::max(frame.offset, offset);
        const uint64_t stop = std::min(frame.offset + frame.length, offset + n);
        frameBytes(frame, start - frame.offset, bytes + (start - offset), stop - start);
    }
}
