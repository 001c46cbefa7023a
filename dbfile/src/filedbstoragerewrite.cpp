// The two rewrites of a table file, purge and resize: the new image is
// built in an anonymous file in the table's own directory, hashed there,
// then copied over the table as one change through the log, slot by slot,
// so the table keeps its name, inode and lock.
#include "filedbstorage.h"
#include "filedbtransaction.h"
#include "trvdbexception.h"
#include "trvtracescope.h"

#include <cerrno>
#include <vector>

namespace {

const char SOURCE[] = "dbfile/src/filedbstoragerewrite";
// Marks "no deleted slot seen yet"; no slot position can equal it.
const uint64_t NONE = ~0ULL;

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, name)

r_buffer_t viewOf(const TRVBuffer& bytes)
{
    return r_buffer_t(bytes.getValue(), bytes.getLength());
}

}  // namespace

// Slots before from must already be the same in both files, since only those from there on are
// written. The new header follows the slots, and the file is cut only when the new image is
// shorter. m_header changes after the commit, so an exception before it leaves the header in
// memory as it was.
void FileDBStorage::copyBack(FileDBBinaryFile& copy, uint64_t from, FileDBHeader& next)
{
    const uint64_t newSize = next.getFileSize();
    const uint32_t length = next.getFixedRecordLength();
    std::vector<unsigned char> slot(length);
    FileDBTransaction change(*m_log);
    touch();
    ++m_changes;
    for (uint64_t at = from; at < newSize; at += length) {
        copy.readAt(at, slot.data(), length);
        m_log->write(m_role, at, slot.data(), length);
    }
    m_log->write(m_role, 0, next.bytes(), FileDBHeader::SIZE);
    if (newSize < m_log->size(m_role))
        m_log->setLength(m_role, newSize);
    change.commit();
    m_header = next;
}

// Live slots close up over deleted ones in their old order. With five slots and 1 and 3 deleted,
// slots 0, 2 and 4 become 0, 1 and 2, and copyBack starts at slot 1. Unlike resize, this rebuilds
// no index, so positions taken earlier no longer hold for moved slots.
void FileDBStorage::purge()
{
    SCOPE("FileDBStorage::purge");
    const uint32_t count = m_header.getRecordsAllocated();
    checkIntact();
    FileDBBinaryFile copy;
    copy.openTmpFile(TRVConstString(FileDBBinaryFile::directoryOf(m_file.getFileName())));
    copy.writeAt(0, m_header.bytes(), FileDBHeader::SIZE);
    uint32_t live = 0;
    uint64_t firstDropped = NONE;
    FileDBBuffer& slot = getRecordBuffer();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t position = m_header.getSlotPosition(i);
        readSlot(position, slot);
        uint32_t status = 0;
        slot.setPosition(0);
        slot.get(status);
        if (status == STATUS_LIVE) {
            copy.writeAt(m_header.getSlotPosition(live), slot.bytes(), slot.getCapacity());
            ++live;
        } else if (firstDropped == NONE) {
            firstDropped = position;
        }
    }
    if (firstDropped == NONE)
        return;
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    FileDBHeader next(m_connectInfo.getKRYAlgorithmFactory(), copy);
    // The count is set before the hash is computed, because the computation is given this header.
    next.setRecordsAllocated(live);
    next.setPasswordHeaderHash(password);
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, copy, password, next);
    next.setPasswordDatabaseHash(hash);
    next.write(copy);
    copyBack(copy, firstDropped, next);
    m_purgeOnClose = false;
}

void FileDBStorage::resize(uint32_t minimumLength)
{
    SCOPE("FileDBStorage::resize");
    checkIntact();
    const uint32_t length = m_header.getFixedRecordLength();
    if (minimumLength <= length)
        return;
    // Rounds the growth up to whole steps. If the step were 1024, going from 2048 to at least 3000
    // would give (952 + 1023) / 1024 = 1 step, so 3072.
    const uint64_t steps = (static_cast<uint64_t>(minimumLength) - length + RECORD_LENGTH_STEP - 1) / RECORD_LENGTH_STEP;
    const uint64_t newLength = length + steps * RECORD_LENGTH_STEP;
    const uint32_t count = m_header.getRecordsAllocated();
    // The longer slots must leave room for the file and one more slot.
    const uint64_t slots = static_cast<uint64_t>(count) + 1;
    if (newLength > FILEDB_MAX_FILE_SIZE || newLength * slots > FILEDB_MAX_FILE_SIZE - FileDBHeader::SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", EFBIG);
    // Both buffers are allocated before the file is touched, so running out of memory leaves the
    // table unchanged.
    std::unique_ptr<FileDBBuffer> record(new FileDBBuffer(static_cast<uint32_t>(newLength)));
    std::unique_ptr<FileDBBuffer> work(new FileDBBuffer(static_cast<uint32_t>(newLength)));

    FileDBBinaryFile copy;
    copy.openTmpFile(TRVConstString(FileDBBinaryFile::directoryOf(m_file.getFileName())));
    copy.writeAt(0, m_header.bytes(), FileDBHeader::SIZE);
    for (uint32_t i = 0; i < count; ++i) {
        record->reset();
        // Deleted slots are copied too, so the count stays and slot i only moves from i * length
        // to i * newLength past the header.
        readFrom(m_file, m_header.getSlotPosition(i), record->claim(length), length);
        copy.writeAt(FileDBHeader::SIZE + static_cast<uint64_t>(i) * newLength, record->bytes(),
                     record->getCapacity());
    }
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    FileDBHeader next(m_connectInfo.getKRYAlgorithmFactory(), copy);
    next.setFixedRecordLength(static_cast<uint32_t>(newLength));
    next.setPasswordHeaderHash(password);
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, copy, password, next);
    next.setPasswordDatabaseHash(hash);
    next.write(copy);
    copyBack(copy, FileDBHeader::SIZE, next);
    // The longer buffers must be in place before buildIndexes, which reads slots of the new length
    // through them. The rebuild also replaces the index entries, so pointers to entries obtained
    // before a resize must be looked up again.
    m_recordBuffer = std::move(record);
    m_workBuffer = std::move(work);
    m_lastRecordID = buildIndexes();
}
