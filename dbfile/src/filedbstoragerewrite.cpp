// The two rewrites of a table file, purge and resize: the new image is
// built in an anonymous file in the table's own directory, hashed there,
// then copied over the table as one journalled change, so the table keeps
// its name, inode and lock.
#include "filedbjournal.h"
#include "filedbstorage.h"
#include "trvdbexception.h"
#include "trvtracescope.h"

#include <cerrno>
#include <vector>

namespace {

const char SOURCE[] = "dbfile/src/filedbstoragerewrite";
const uint64_t NONE = ~0ULL;

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, name)

r_buffer_t viewOf(const TRVBuffer& bytes)
{
    return r_buffer_t(bytes.getValue(), bytes.getLength());
}

void copyHeader(FileDBBinaryFile& from, FileDBBinaryFile& to)
{
    unsigned char header[FileDBHeader::SIZE];
    from.setPosition(0, FILEDB_FROM_START);
    from.read(header, FileDBHeader::SIZE);
    to.setPosition(0, FILEDB_FROM_START);
    to.write(header, FileDBHeader::SIZE);
}

// Bytes [offset, end) of one file to the same offsets of the other.
void copyRange(FileDBBinaryFile& from, FileDBBinaryFile& to, uint64_t offset, uint64_t end)
{
    std::vector<unsigned char> chunk(65536);
    from.setPosition(static_cast<int64_t>(offset), FILEDB_FROM_START);
    to.setPosition(static_cast<int64_t>(offset), FILEDB_FROM_START);
    while (offset < end) {
        const uint64_t piece = end - offset < chunk.size() ? end - offset : chunk.size();
        from.read(chunk.data(), static_cast<unsigned int>(piece));
        to.write(chunk.data(), static_cast<unsigned int>(piece));
        offset += piece;
    }
}

}  // namespace

void FileDBStorage::copyBack(FileDBBinaryFile& copy, uint64_t from, FileDBHeader& next)
{
    const uint64_t oldSize = m_file.getSize();
    const uint64_t newSize = next.getFileSize();
    transact([&](FileDBJournal& change) {
        change.save(0, FileDBHeader::SIZE);
        if (from < oldSize)
            change.save(from, oldSize - from);
        change.begin();
        copyRange(copy, m_file, from, newSize);
        next.write(m_file);
        m_file.setSize(newSize);
        change.commit();
    });
    m_header = next;
}

void FileDBStorage::purge()
{
    SCOPE("FileDBStorage::purge");
    const uint32_t count = m_header.getRecordsAllocated();
    FileDBBinaryFile copy;
    copy.openTmpFile(TRVConstString(FileDBBinaryFile::directoryOf(m_file.getFileName())));
    copyHeader(m_file, copy);
    uint32_t live = 0;
    uint64_t firstDropped = NONE;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t position = m_header.getSlotPosition(i);
        readSlot(position, *m_recordBuffer);
        uint32_t status = 0;
        m_recordBuffer->setPosition(0);
        m_recordBuffer->get(status);
        if (status == STATUS_LIVE) {
            copy.write(m_recordBuffer->bytes(), m_recordBuffer->getCapacity());
            ++live;
        } else if (firstDropped == NONE) {
            firstDropped = position;
        }
    }
    if (firstDropped == NONE)
        return;
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    FileDBHeader next(m_connectInfo.getKRYAlgorithmFactory(), copy);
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
    const uint64_t steps = (static_cast<uint64_t>(minimumLength) - length + RECORD_LENGTH_STEP - 1) / RECORD_LENGTH_STEP;
    const uint64_t newLength = length + steps * RECORD_LENGTH_STEP;
    const uint32_t count = m_header.getRecordsAllocated();
    // The longer slots must leave room for the file and one more slot.
    const uint64_t slots = static_cast<uint64_t>(count) + 1;
    if (newLength > FILEDB_MAX_FILE_SIZE || newLength * slots > FILEDB_MAX_FILE_SIZE - FileDBHeader::SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", EFBIG);
    std::unique_ptr<FileDBBuffer> record(new FileDBBuffer(static_cast<uint32_t>(newLength)));
    std::unique_ptr<FileDBBuffer> work(new FileDBBuffer(static_cast<uint32_t>(newLength)));

    FileDBBinaryFile copy;
    copy.openTmpFile(TRVConstString(FileDBBinaryFile::directoryOf(m_file.getFileName())));
    copyHeader(m_file, copy);
    for (uint32_t i = 0; i < count; ++i) {
        record->reset();
        m_file.setPosition(static_cast<int64_t>(m_header.getSlotPosition(i)), FILEDB_FROM_START);
        record->read(m_file, length);
        copy.write(record->bytes(), record->getCapacity());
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
    m_recordBuffer = std::move(record);
    m_workBuffer = std::move(work);
    m_lastRecordID = buildIndexes();
}
