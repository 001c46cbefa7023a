/*
 * Makes a change to a table file undoable by first saving the old bytes in a journal file beside
 * it. The order is save() for each range, begin(), the changes to the table, then commit() or
 * rollback(). A journal found at the next open means the change did not finish, and recover() puts
 * the old bytes back. Removing the journal is what commits, so the table is flushed before every
 * removal that follows a write to it.
 */
#include "filedbjournal.h"

#include "filedbbinaryfile.h"
#include "filedbtrace.h"
#include "filedbwritestep.h"
#include "trvdbexception.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

const char SOURCE[] = "dbfile/src/filedbjournal";
const unsigned char MAGIC[8] = {'T', 'R', 'V', 'S', 'J', 'R', 'N', '1'};
// 8 bytes of magic, 8 of the table's old length and 4 of range count. Each range then has 8 bytes
// of offset, 8 of length and its old bytes; the checksum ends the file.
const unsigned int HEAD_SIZE = 20;
const unsigned int RANGE_SIZE = 16;
const unsigned int SUM_SIZE = 8;
const uint64_t CHUNK = 65536;

void put64(unsigned char* p, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value);
}

uint32_t get32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint64_t get64(const unsigned char* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | p[i];
    return value;
}

// FNV-1a, 64 bits: enough to tell a journal that was cut short.
class Checksum {
public:
    void add(const unsigned char* bytes, uint64_t n)
    {
        for (uint64_t i = 0; i < n; ++i)
            m_value = (m_value ^ bytes[i]) * 0x100000001b3ULL;
    }
    uint64_t value() const { return m_value; }

private:
    uint64_t m_value = 0xcbf29ce484222325ULL;
};

class SummedWriter {
public:
    explicit SummedWriter(FileDBBinaryFile& file) : m_file(file) {}
    void write(const unsigned char* bytes, uint64_t n)
    {
        m_sum.add(bytes, n);
        m_file.write(bytes, static_cast<unsigned int>(n));
    }
    uint64_t sum() const { return m_sum.value(); }

private:
    FileDBBinaryFile& m_file;
    Checksum m_sum;
};

// Reads a journal within its length; false as soon as it runs short.
class SummedReader {
public:
    explicit SummedReader(FileDBBinaryFile& file) : m_file(file), m_size(file.getSize()), m_at(0)
    {
        // Starting from position 0 lets the same open journal be walked twice.
        file.setPosition(0, FILEDB_FROM_START);
    }
    bool read(unsigned char* bytes, uint64_t n)
    {
        // m_at never passes m_size, so the subtraction cannot wrap, as m_at + n could for a
        // damaged length.
        if (n > m_size - m_at)
            return false;
        m_file.read(bytes, static_cast<unsigned int>(n));
        m_sum.add(bytes, n);
        m_at += n;
        return true;
    }
    uint64_t left() const { return m_size - m_at; }
    uint64_t sum() const { return m_sum.value(); }

private:
    FileDBBinaryFile& m_file;
    uint64_t m_size;
    uint64_t m_at;
    Checksum m_sum;
};

// Walks a journal from its start: checks all of it, and with a table also
// writes its ranges back and restores the old length.  False for a
// journal that is incomplete or not one.
bool walk(FileDBBinaryFile& journal, FileDBBinaryFile* table)
{
    SummedReader in(journal);
    unsigned char head[HEAD_SIZE];
    if (!in.read(head, HEAD_SIZE) || std::memcmp(head, MAGIC, sizeof MAGIC) != 0)
        return false;
    const uint64_t oldLength = get64(head + 8);
    const uint32_t count = get32(head + 16);
    if (oldLength > FILEDB_MAX_FILE_SIZE)
        return false;
    std::vector<unsigned char> chunk(CHUNK);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char range[RANGE_SIZE];
        if (!in.read(range, RANGE_SIZE))
            return false;
        const uint64_t offset = get64(range);
        uint64_t n = get64(range + 8);
        // The offset is tested first so that the subtraction cannot wrap. With an old length of
        // 100, offset 90 and length 20 fail, since only 10 bytes remain.
        if (offset > oldLength || n > oldLength - offset)
            return false;
        if (table != nullptr)
            table->setPosition(static_cast<int64_t>(offset), FILEDB_FROM_START);
        while (n > 0) {
            const uint64_t piece = n < CHUNK ? n : CHUNK;
            if (!in.read(chunk.data(), piece))
                return false;
            if (table != nullptr)
                table->write(chunk.data(), static_cast<unsigned int>(piece));
            n -= piece;
        }
    }
    // Taken before the stored sum is read, because read() adds those bytes to the running sum too.
    const uint64_t expected = in.sum();
    unsigned char sum[SUM_SIZE];
    // Exactly the sum must be left: extra bytes behind it make the journal invalid as well.
    if (in.left() != SUM_SIZE || !in.read(sum, SUM_SIZE) || get64(sum) != expected)
        return false;
    // Cuts off whatever the change appended, which is why no range has to cover it.
    if (table != nullptr)
        table->setSize(oldLength);
    return true;
}

// Restores the table from a complete journal and removes the journal.
void restore(FileDBBinaryFile& table, const TRVString& path)
{
    FileDBBinaryFile journal;
    journal.openExisting(TRVConstString(path), TRVDBConnectInfo::ACCESSMODE_READONLY);
    // The first walk only checks, so a damaged journal never reaches the table. An incomplete one
    // is simply removed: begin() had not finished, so the table was not yet to be changed.
    if (walk(journal, nullptr)) {
        walk(journal, &table);
        // On disk before the journal goes. A crash up to here leaves the journal in place, and
        // replaying it again gives the same result.
        table.flush();
    }
    journal.close();
    FileDBBinaryFile::remove(TRVConstString(path));
    // Without this a power failure could bring the journal back, and the next open would undo
    // later changes with it.
    FileDBBinaryFile::syncDirectory(TRVConstString(path));
}

}  // namespace

TRVString FileDBJournal::pathFor(const TRVConstString& tableName)
{
    TRVString path(tableName.data());
    path += ".journal";
    return path;
}

bool FileDBJournal::exists(const TRVConstString& tableName)
{
    // lstat does not follow links, so a symbolic link at this path counts as a journal here, while
    // recover() refuses it.
    struct stat info {};
    return lstat(pathFor(tableName).c_str(), &info) == 0;
}

void FileDBJournal::recover(FileDBBinaryFile& table)
{
    const TRVString path = pathFor(table.getFileName());
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return;
    // Only a plain file of ours is read back into a table.
    if (!S_ISREG(info.st_mode))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_OPEN_FAILED, "journal is not a regular file");
    restore(table, path);
}

FileDBJournal::FileDBJournal(FileDBBinaryFile& table) : m_table(table), m_state(IDLE) {}

FileDBJournal::~FileDBJournal()
{
    try {
        // In CREATED the table is still unchanged and the unfinished journal is just removed; in
        // BEGUN the old bytes must go back first.
        if (m_state == CREATED)
            FileDBBinaryFile::remove(TRVConstString(m_path));
        else if (m_state == BEGUN)
            rollback();
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

void FileDBJournal::save(uint64_t offset, uint64_t length)
{
    // Only the range is noted. The bytes are read in begin(), so the table must not change before
    // that.
    if (length > 0)
        m_ranges.push_back(std::make_pair(offset, length));
}

void FileDBJournal::writeJournal(FileDBBinaryFile& journal)
{
    const uint64_t oldLength = m_table.getSize();
    std::vector<std::pair<uint64_t, uint64_t> > ranges;
    for (const auto& range : m_ranges) {
        // Only bytes that existed are saved. With an old length of 1000, a range of 200 at 900
        // shrinks to 100, and one at 1000 is dropped.
        if (range.first < oldLength)
            ranges.push_back(std::make_pair(range.first, std::min(range.second, oldLength - range.first)));
    }
    SummedWriter out(journal);
    unsigned char head[HEAD_SIZE];
    std::memcpy(head, MAGIC, sizeof MAGIC);
    put64(head + 8, oldLength);
    head[16] = static_cast<unsigned char>(ranges.size() >> 24);
    head[17] = static_cast<unsigned char>(ranges.size() >> 16);
    head[18] = static_cast<unsigned char>(ranges.size() >> 8);
    head[19] = static_cast<unsigned char>(ranges.size());
    out.write(head, HEAD_SIZE);
    std::vector<unsigned char> chunk(CHUNK);
    for (const auto& range : ranges) {
        unsigned char entry[RANGE_SIZE];
        put64(entry, range.first);
        put64(entry + 8, range.second);
        out.write(entry, RANGE_SIZE);
        m_table.setPosition(static_cast<int64_t>(range.first), FILEDB_FROM_START);
        for (uint64_t left = range.second; left > 0;) {
            const uint64_t piece = left < CHUNK ? left : CHUNK;
            m_table.read(chunk.data(), static_cast<unsigned int>(piece));
            out.write(chunk.data(), piece);
            left -= piece;
        }
    }
    unsigned char sum[SUM_SIZE];
    put64(sum, out.sum());
    // Written past the summing writer, as the sum does not cover itself.
    journal.write(sum, SUM_SIZE);
}

void FileDBJournal::begin()
{
    m_path = pathFor(m_table.getFileName());
    FileDBBinaryFile journal;
    journal.openNew(TRVConstString(m_path));
    // Set only once openNew has succeeded: if it throws, the state stays IDLE and the destructor
    // leaves the file at that path alone.
    m_state = CREATED;
    writeJournal(journal);
    journal.flush();
    journal.close();
    // The journal's contents and then its directory entry must be on disk before the caller
    // touches the table; otherwise a crash could leave a half-changed table with no journal.
    FileDBBinaryFile::syncDirectory(TRVConstString(m_path));
    m_state = BEGUN;
    FileDBWriteStep::reach("journal written");
}

void FileDBJournal::commit()
{
    // If this throws, the state is still BEGUN and the destructor rolls back.
    m_table.flush();
    FileDBBinaryFile::remove(TRVConstString(m_path));
    // Set directly after the removal, so that a failure in a later step cannot start a rollback
    // without a journal.
    m_state = DONE;
    FileDBWriteStep::reach("committed");
    try {
        FileDBBinaryFile::syncDirectory(TRVConstString(m_path));
    } catch (const TRVException& failure) {
        // The change is complete either way; only its durability across a
        // power failure was not confirmed.
        traceDroppedFailure(failure);
    }
}

void FileDBJournal::rollback()
{
    restore(m_table, m_path);
    // Reached only if restore() succeeded; after a failure the state stays BEGUN and the
    // destructor tries once more.
    m_state = DONE;
}
