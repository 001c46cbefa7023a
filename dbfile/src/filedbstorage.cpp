#include "filedbstorage.h"

#include "filedbjournal.h"
#include "filedbtrace.h"
#include "trvdbexception.h"
#include "trvtracescope.h"

#include <cerrno>
#include <ctime>

namespace {

const char SOURCE[] = "dbfile/src/filedbstorage";

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, name)

r_buffer_t viewOf(const TRVBuffer& bytes)
{
    return r_buffer_t(bytes.getValue(), bytes.getLength());
}

}  // namespace

FileDBStorage::FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath)
    : m_connectInfo(connectInfo),
      m_header(m_connectInfo.getKRYAlgorithmFactory()),
      m_lastRecordID(0),
      m_purgeOnClose(false),
      m_intact(true)
{
    SCOPE("FileDBStorage::ctor");
    m_file.openExisting(fullPath, m_connectInfo.getAccessMode());
    open();
}

FileDBStorage::~FileDBStorage()
{
    if (!m_purgeOnClose || m_connectInfo.getAccessMode() != TRVDBConnectInfo::ACCESSMODE_UPDATE)
        return;
    try {
        purge();
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

void FileDBStorage::open()
{
    if (FileDBJournal::exists(m_file.getFileName())) {
        // A change was cut short; only an update open may put it right.
        if (m_connectInfo.getAccessMode() != TRVDBConnectInfo::ACCESSMODE_UPDATE)
            throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_OPEN_FAILED, "");
        FileDBJournal::recover(m_file);
    }
    m_header = FileDBHeader(m_connectInfo.getKRYAlgorithmFactory(), m_file);
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    if (!m_header.verifyPasswordHeaderHash(password))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_PASSWORD, "");
    // The password is right from here on: a wrong database hash means the
    // slots were changed or damaged.
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, m_file, password, m_header);
    if (!m_header.verifyPasswordDatabaseHash(hash))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "");
    m_header.validate();
    if (m_file.getSize() != m_header.getFileSize())
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "");
    m_recordBuffer.reset(new FileDBBuffer(m_header.getFixedRecordLength()));
    m_workBuffer.reset(new FileDBBuffer(m_header.getFixedRecordLength()));
}

void FileDBStorage::initialize()
{
    validateMinorVersionNumber();
    validateFileType();
    m_lastRecordID = buildIndexes();
}

void FileDBStorage::newFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& path, uint8_t minorVersion,
                            const unsigned char* fileType)
{
    SCOPE("FileDBStorage::newFile");
    FileDBHeader header(connectInfo.getKRYAlgorithmFactory());
    header.setMinorVersionNumber(minorVersion);
    header.setFileType(fileType);
    header.setFixedRecordLength(INITIAL_RECORD_LENGTH);
    const r_buffer_t password = viewOf(connectInfo.getLogicalDBPassword());
    header.setPasswordHeaderHash(password);
    header.setPasswordDatabaseHash(header.computeHeaderShare(password));
    // Written unnamed and named when complete, so a crash never leaves a
    // half-made table under the name; else created in place.
    FileDBBinaryFile file;
    if (FileDBBinaryFile::exists(path))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CREATE_FAILED, "trv_openExclusive", EEXIST);
    file.openTmpFile(TRVConstString(FileDBBinaryFile::directoryOf(path)));
    header.write(file);
    file.flush();
    if (!file.linkTmpFile(path)) {
        file.close();
        file.openNew(path);
        header.write(file);
        file.flush();
    }
    file.close();
    FileDBBinaryFile::syncDirectory(path);
}

bool FileDBStorage::isRecordDeleted(FileDBBuffer& slot)
{
    slot.setPosition(0);
    uint32_t status = 0;
    slot.get(status);
    return status == STATUS_DELETED;
}

bool FileDBStorage::hasPasswordExpired() const
{
    const int32_t expiry = m_header.getPasswordExpirationTime();
    if (expiry == 0)
        return false;
    return static_cast<int32_t>(time(nullptr)) >= expiry;
}

void FileDBStorage::commitHeader(FileDBHeader& next)
{
    next.setPasswordHeaderHash(viewOf(m_connectInfo.getLogicalDBPassword()));
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, m_header, next);
    next.setPasswordDatabaseHash(hash);
    writeHeader(next);
}

void FileDBStorage::writeHeader(const FileDBHeader& next)
{
    transact([&](FileDBJournal& change) {
        change.save(0, FileDBHeader::SIZE);
        change.begin();
        next.write(m_file);
        change.commit();
    });
    m_header = next;
}

void FileDBStorage::transact(const std::function<void(FileDBJournal&)>& write)
{
    checkIntact();
    try {
        FileDBJournal change(m_file);
        write(change);
    } catch (...) {
        // The journal has rolled the change back, unless it is still there:
        // then the file holds part of the change until the next open
        // restores it, and this storage must not read it meanwhile.
        m_intact = !FileDBJournal::exists(m_file.getFileName());
        throw;
    }
}

void FileDBStorage::checkIntact() const
{
    if (!m_intact)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "a failed change awaits the next open");
}

void FileDBStorage::setMinorVersion(uint8_t version)
{
    SCOPE("FileDBStorage::setMinorVersion");
    FileDBHeader next(m_header);
    next.setMinorVersionNumber(version);
    commitHeader(next);
}

void FileDBStorage::setPasswordExpirationTime(int32_t time)
{
    SCOPE("FileDBStorage::setPasswordExpirationTime");
    FileDBHeader next(m_header);
    next.setPasswordExpirationTime(time);
    commitHeader(next);
}

void FileDBStorage::setLabel(const TRVString& label)
{
    SCOPE("FileDBStorage::setLabel");
    FileDBHeader next(m_header);
    next.setFileLabel(label);
    commitHeader(next);
}

void FileDBStorage::incrRecordsAllocated()
{
    SCOPE("FileDBStorage::incrRecordsAllocated");
    FileDBHeader next(m_header);
    next.setRecordsAllocated(m_header.getRecordsAllocated() + 1);
    commitHeader(next);
}

void FileDBStorage::setPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword, int32_t expirationTime)
{
    SCOPE("FileDBStorage::setPassword");
    checkIntact();
    const r_buffer_t current = viewOf(m_connectInfo.getLogicalDBPassword());
    if (!(oldPassword == current) || newPassword == oldPassword)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_PASSWORD, "");
    // The connect information cannot take an empty password, so the file
    // may not either: it would be sealed with a password no one holds.
    if (newPassword.length == 0)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    FileDBHeader next(m_header);
    next.setPasswordExpirationTime(expirationTime);
    next.setPasswordHeaderHash(newPassword);
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, m_file, newPassword, next);
    next.setPasswordDatabaseHash(hash);
    writeHeader(next);
    m_connectInfo.setLogicalDBPassword(newPassword);
}

void FileDBStorage::xorMD5Hashes(TRVBuffer& out, const TRVBuffer& a, const TRVBuffer& b)
{
    out = FileDBDigest::xorHashes(a, b);
}

void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, FileDBBinaryFile& file, const r_buffer_t& password,
                                                FileDBHeader& header)
{
    TRVBuffer hash = header.computeHeaderShare(password);
    const uint32_t count = header.getRecordsAllocated();
    const uint64_t size = file.getSize();
    // A file shorter than its header says fails as the read past its end
    // would, before a slot buffer is made for it.
    if (header.getFileSize() > size)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_read", 0);
    if (count > 0) {
        FileDBBuffer slot(header.getFixedRecordLength());
        for (uint32_t i = 0; i < count; ++i) {
            file.setPosition(static_cast<int64_t>(header.getSlotPosition(i)), FILEDB_FROM_START);
            slot.reset();
            slot.read(file, slot.getCapacity());
            hash = FileDBDigest::xorHashes(hash, header.computeSlotHash(slot.view(), password));
        }
    }
    out = hash;
}

void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, FileDBHeader& oldHeader, FileDBHeader& newHeader)
{
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    const TRVBuffer moved = FileDBDigest::xorHashes(oldHeader.computeHeaderShare(password),
                                                    newHeader.computeHeaderShare(password));
    out = FileDBDigest::xorHashes(oldHeader.getPasswordDatabaseHash(), moved);
}

void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, const FileDBBuffer& slot)
{
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    out = FileDBDigest::xorHashes(m_header.getPasswordDatabaseHash(), m_header.computeSlotHash(slot.view(), password));
}

void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, const FileDBBuffer& oldSlot, const FileDBBuffer& newSlot)
{
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    const TRVBuffer changed = FileDBDigest::xorHashes(m_header.computeSlotHash(oldSlot.view(), password),
                                                      m_header.computeSlotHash(newSlot.view(), password));
    out = FileDBDigest::xorHashes(m_header.getPasswordDatabaseHash(), changed);
}

uint64_t FileDBStorage::appendSlot(const FileDBBuffer& slot)
{
    SCOPE("FileDBStorage::appendSlot");
    const uint32_t length = m_header.getFixedRecordLength();
    const uint32_t count = m_header.getRecordsAllocated();
    if (slot.getCapacity() != length)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    const uint64_t position = m_header.getFileSize();
    if (count == 0xFFFFFFFFu || position + length > FILEDB_MAX_FILE_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", EFBIG);
    FileDBHeader next(m_header);
    next.setRecordsAllocated(count + 1);
    next.setPasswordHeaderHash(viewOf(m_connectInfo.getLogicalDBPassword()));
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, m_header, next);
    hash = FileDBDigest::xorHashes(hash, next.computeSlotHash(slot.view(), viewOf(m_connectInfo.getLogicalDBPassword())));
    next.setPasswordDatabaseHash(hash);

    transact([&](FileDBJournal& change) {
        change.save(0, FileDBHeader::SIZE);
        change.begin();
        m_file.setPosition(static_cast<int64_t>(position), FILEDB_FROM_START);
        m_file.write(slot.bytes(), length);
        next.write(m_file);
        change.commit();
    });
    m_header = next;
    return position;
}

void FileDBStorage::readSlot(uint64_t position, FileDBBuffer& slot)
{
    checkIntact();
    slot.reset();
    m_file.setPosition(static_cast<int64_t>(position), FILEDB_FROM_START);
    slot.read(m_file, m_header.getFixedRecordLength());
}

void FileDBStorage::replaceSlot(uint64_t position, const FileDBBuffer& newSlot)
{
    SCOPE("FileDBStorage::replaceSlot");
    const uint32_t length = m_header.getFixedRecordLength();
    const bool isSlot = length > 0 && position >= FileDBHeader::SIZE &&
                        (position - FileDBHeader::SIZE) % length == 0 && position < m_header.getFileSize();
    if (!isSlot || newSlot.getCapacity() != length || &newSlot == m_recordBuffer.get())
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    readSlot(position, *m_recordBuffer);
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, *m_recordBuffer, newSlot);
    FileDBHeader next(m_header);
    next.setPasswordDatabaseHash(hash);

    transact([&](FileDBJournal& change) {
        change.save(position, length);
        change.save(0, FileDBHeader::SIZE);
        change.begin();
        m_file.setPosition(static_cast<int64_t>(position), FILEDB_FROM_START);
        m_file.write(newSlot.bytes(), length);
        next.write(m_file);
        change.commit();
    });
    m_header = next;
}

bool FileDBStorage::isKindOf(const TRVString& className) const
{
    return className == getClassName();
}

TRVString FileDBStorage::getInstanceName() const
{
    return getClassName();
}

TRVString FileDBStorage::getClassName()
{
    return "FileDBStorage";
}
