/*
 * Keeps one table file, a header followed by slots of equal length, sealed by a password-dependent
 * hash that XORs a share of the header with one hash per slot. Construction attaches the file to a
 * log and checks header and password; initialize has to follow, as it builds the indexes and
 * finishes proving the database hash. A change prepares a new header with its updated hash, then
 * opens a FileDBTransaction, calls touch, writes through the log and commits, and m_header is
 * replaced last. restore rereads the header and rebuilds the indexes; if that fails, m_intact is
 * cleared and further slot reads and changes are refused.
 */
#include "filedbstorage.h"

#include "filedbtransaction.h"
#include "filedbtrace.h"
#include "trvdbexception.h"
#include "trvtracescope.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

const char SOURCE[] = "dbfile/src/filedbstorage";

// A macro rather than a function, so that __LINE__ is the line of the use. It declares a local
// named scope, so a block can hold it once.
#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, name)

r_buffer_t viewOf(const TRVBuffer& bytes)
{
    return r_buffer_t(bytes.getValue(), bytes.getLength());
}

}  // namespace

// For a table that shares a log with others: the log stays the caller's and has to outlive this
// object, whose destructor still detaches from it.
FileDBStorage::FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                             FileDBLog& log, int role)
    : FileDBStorage(connectInfo, fullPath, nullptr, &log, role)
{
}

// For a table on its own, which creates and owns its log and takes the KEY_TABLE role in it.
// Owning the log is also what makes initialize settle it.
FileDBStorage::FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath)
    : FileDBStorage(connectInfo, fullPath,
                    std::unique_ptr<FileDBLog>(new FileDBLog(TRVConstString(FileDBLog::pathFor(fullPath)),
                                                             {TRVString(fullPath.data())},
                                                             connectInfo.getAccessMode())),
                    nullptr, FileDBLog::KEY_TABLE)
{
}

// Both public constructors end here, with either an owned or a borrowed log. Members initialize in
// declaration order, so m_ownLog must be declared before m_log, and m_connectInfo before the
// members that take its algorithm factory.
FileDBStorage::FileDBStorage(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                             std::unique_ptr<FileDBLog> ownLog, FileDBLog* log, int role)
    : m_ownLog(std::move(ownLog)),
      m_log(log != nullptr ? log : m_ownLog.get()),
      m_role(role),
      m_connectInfo(connectInfo),
      m_header(m_connectInfo.getKRYAlgorithmFactory()),
      m_next(m_connectInfo.getKRYAlgorithmFactory()),
      m_digest(m_connectInfo.getKRYAlgorithmFactory()),
      m_sharedBytes(),
      m_share(),
      m_shareKnown(false),
      m_lastRecordID(0),
      m_purgeOnClose(false),
      m_intact(true),
      m_restoring(false),
      m_closing(false),
      m_verifying(false),
      m_upgradeDeferred(false),
      m_hashed(0),
      m_changes(0)
{
    SCOPE("FileDBStorage::ctor");
    attachAndOpen(fullPath);
}

void FileDBStorage::attachAndOpen(const TRVConstString& fullPath)
{
    m_file.openExisting(fullPath, m_connectInfo.getAccessMode());
    m_log->attach(m_role, m_file);
    try {
        open();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the log would keep a role for a
        // file that no longer exists unless it is detached here.
        m_log->detach(m_role);
        throw;
    }
}

FileDBStorage::~FileDBStorage()
{
    // The table's own part is gone: an undone purge rebuilds no indexes.
    m_closing = true;
    if (m_purgeOnClose && m_intact && m_connectInfo.getAccessMode() == TRVDBConnectInfo::ACCESSMODE_UPDATE) {
        try {
            purge();
        } catch (const TRVException& failure) {
            traceDroppedFailure(failure);
        } catch (...) {
        }
    }
    // Comes after the purge, whose changes may still need the attached log. Failures of the purge
    // were swallowed above because a destructor must not throw.
    m_log->detach(m_role);
}

void FileDBStorage::open()
{
    unsigned char bytes[FileDBHeader::SIZE];
    m_log->read(m_role, 0, bytes, FileDBHeader::SIZE);
    m_header = FileDBHeader(m_connectInfo.getKRYAlgorithmFactory(), bytes);
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    if (!m_header.verifyPasswordHeaderHash(password))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_PASSWORD, "");
    // The password is right from here on.  A file shorter than its header
    // says fails as the read past its end would; slots of no length would
    // let the count run over a file that holds nothing.
    const uint64_t size = m_log->size(m_role);
    // Too short and too long are reported differently. If the header accounts for 1000 bytes, a
    // file of 900 fails here as a read error, while one of 1100 gets past this and fails below as
    // corruption.
    if (m_header.getFileSize() > size)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_read", 0);
    if (m_header.getRecordsAllocated() > 0 && m_header.getFixedRecordLength() == 0)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "");
    m_header.validate();
    if (size != m_header.getFileSize())
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "");
    // The database hash is proved while the indexes are built, so that the
    // file is read once (initialize); a wrong one means the slots were
    // changed or damaged.
    m_verifying = true;
    // m_hashed counts the leading slots already in m_verifiedHash, which starts as the header
    // share alone.
    m_hashed = 0;
    m_verifiedHash = m_header.computeHeaderShare(password);
}

// While the open is verifying: the slot read next in order goes into the
// database hash.
void FileDBStorage::hashWhileVerifying(uint64_t position, const FileDBBuffer& slot)
{
    // Only the next slot in order is taken, so none is counted twice, which under XOR would cancel
    // it. With three slots read as 0, 2, 1, slot 0 and then slot 1 are taken; slot 2 came too
    // early and is left for finishVerifying.
    if (!m_verifying || m_hashed >= m_header.getRecordsAllocated() || position != m_header.getSlotPosition(m_hashed))
        return;
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    m_verifiedHash = FileDBDigest::xorHashes(m_verifiedHash, m_header.computeSlotHash(slot.view(), password));
    ++m_hashed;
}

// The slots the index build did not read, then the comparison.
void FileDBStorage::finishVerifying()
{
    if (!m_verifying)
        return;
    const uint32_t length = m_header.getFixedRecordLength();
    if (m_hashed < m_header.getRecordsAllocated()) {
        FileDBBuffer slot(length);
        while (m_hashed < m_header.getRecordsAllocated()) {
            const uint64_t position = m_header.getSlotPosition(m_hashed);
            // readWhole does not hash by itself, unlike readSlot, hence the explicit call after
            // it.
            readWhole(m_file, position, slot, length);
            hashWhileVerifying(position, slot);
        }
    }
    // Cleared after the loop, because hashWhileVerifying does nothing without the flag and
    // m_hashed would stop advancing. Cleared before the comparison, so that a later call returns
    // at once even if this one throws.
    m_verifying = false;
    if (!m_header.verifyPasswordDatabaseHash(m_verifiedHash))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "");
}

// Reuses the buffer until the record length changes. The replacement frees the old buffer, so a
// reference from an earlier call must not be kept across a length change.
FileDBBuffer& FileDBStorage::slotBuffer(std::unique_ptr<FileDBBuffer>& buffer)
{
    if (!buffer || buffer->getCapacity() != m_header.getFixedRecordLength())
        buffer.reset(new FileDBBuffer(m_header.getFixedRecordLength()));
    return *buffer;
}

void FileDBStorage::readFrom(FileDBBinaryFile& file, uint64_t offset, unsigned char* bytes, uint64_t n)
{
    // The table's own file is recognised by address and read through the log; another file, which
    // the log does not know under this role, is read directly.
    if (&file == &m_file)
        m_log->read(m_role, offset, bytes, n);
    else
        file.readAt(offset, bytes, n);
}

// The slot is not zeroed before a read that fills it; one that fails
// leaves it reset, never holding part of another slot.
void FileDBStorage::readWhole(FileDBBinaryFile& file, uint64_t position, FileDBBuffer& slot, uint32_t length)
{
    try {
        readFrom(file, position, slot.refill(length), length);
    } catch (...) {
        slot.reset();
        throw;
    }
}

uint64_t FileDBStorage::sizeOf(FileDBBinaryFile& file)
{
    return &file == &m_file ? m_log->size(m_role) : file.getSize();
}

bool FileDBStorage::mayUpgrade()
{
    // Nothing is written before the open has proved the file: the upgrade
    // comes with a second build once it has.
    if (m_verifying) {
        m_upgradeDeferred = true;
        return false;
    }
    // An index build run by restore must not start writing changes of its own while an earlier
    // state is being put back.
    return !m_restoring && m_connectInfo.getAccessMode() == TRVDBConnectInfo::ACCESSMODE_UPDATE;
}

// Has to run inside a transaction and before its first write. It hands the log the password and
// the purge flag, the two values that restore takes back besides what the file holds.
void FileDBStorage::touch()
{
    checkIntact();
    m_log->touch(*this, m_connectInfo.getLogicalDBPassword(), m_purgeOnClose);
}

void FileDBStorage::restore(const TRVBuffer& password, bool purgeOnClose)
{
    // Counted even if the rest fails, so that whoever compares change counts sees that earlier
    // results no longer hold.
    ++m_changes;
    m_connectInfo.setLogicalDBPassword(viewOf(password));
    // The cached share was computed with the password just replaced, and headerShare compares
    // header bytes only, so it would not notice.
    m_shareKnown = false;
    m_purgeOnClose = purgeOnClose;
    try {
        unsigned char bytes[FileDBHeader::SIZE];
        m_log->read(m_role, 0, bytes, FileDBHeader::SIZE);
        m_header = FileDBHeader(m_connectInfo.getKRYAlgorithmFactory(), bytes);
        // While closing, the header and password are enough: purging is the last use of the table,
        // and the index build belongs to a part already destroyed.
        if (m_closing)
            return;
        m_restoring = true;
        m_lastRecordID = buildIndexes();
        m_restoring = false;
    } catch (const TRVException& failure) {
        m_restoring = false;
        // The failure does not leave this method. It is remembered here instead, and checkIntact
        // turns it into an exception at the next slot read or change.
        m_intact = false;
        traceDroppedFailure(failure);
    } catch (...) {
        m_restoring = false;
        m_intact = false;
    }
}

// Second half of opening, called once the derived table can build its indexes. Version and file
// type are checked first, so that a file of another kind is refused before its slots are
// interpreted.
void FileDBStorage::initialize()
{
    validateMinorVersionNumber();
    validateFileType();
    try {
        // The slots this build reads through readSlot are hashed on the way.
        m_lastRecordID = buildIndexes();
    } catch (...) {
        // A slot the build could not take is a damaged file when the hash
        // says so.
        finishVerifying();
        throw;
    }
    finishVerifying();
    // Set by mayUpgrade if the first build asked to write. Verification is over now, so the second
    // build may get permission, provided the access mode is update.
    if (m_upgradeDeferred) {
        m_upgradeDeferred = false;
        m_lastRecordID = buildIndexes();
    }
    // A table on its own settles what its log holds now; a database's
    // manager does once all its tables are open.
    if (m_ownLog)
        m_ownLog->settle();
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
    // With no slots yet, the database hash is just the header share, the same start value open
    // uses. The password header hash is set before it, so the share is taken from the header in
    // its final form.
    header.setPasswordDatabaseHash(header.computeHeaderShare(password));
    // Written unnamed and named when complete, so a crash never leaves a
    // half-made table under the name; else created in place.
    FileDBBinaryFile file;
    if (FileDBBinaryFile::exists(path))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CREATE_FAILED, "trv_openExclusive", EEXIST);
    file.openTmpFile(TRVConstString(FileDBBinaryFile::directoryOf(path)));
    header.write(file);
    // Flushed before the name is linked, so the name does not appear ahead of the contents.
    file.flush();
    if (!file.linkTmpFile(path)) {
        file.close();
        file.openNew(path);
        header.write(file);
        file.flush();
    }
    file.close();
    // A log left beside a table of this name belongs to a table that is
    // gone (its identity would not match either).
    FileDBLog::removeStale(TRVConstString(FileDBLog::pathFor(path)));
    // Last, once the name exists, so that the directory entry is synced and not just the file's
    // contents.
    FileDBBinaryFile::syncDirectory(path);
}

// Relies on the status being the first word of a slot, so a prefix of four bytes is enough. The
// read position is left behind the status.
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
    // Zero means no expiry. Otherwise the expiry second itself already counts as expired: with
    // 1000 stored, the answer is false at 999 and true at 1000.
    if (expiry == 0)
        return false;
    return static_cast<int32_t>(time(nullptr)) >= expiry;
}

// For changes that touch the header but no slot. The hash is moved from m_header to next without
// reading the slots, so m_header must still be the header on file, and next must have its other
// fields set before the call.
void FileDBStorage::commitHeader(FileDBHeader& next)
{
    next.setPasswordHeaderHash(viewOf(m_connectInfo.getLogicalDBPassword()));
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, m_header, next);
    next.setPasswordDatabaseHash(hash);
    writeHeader(next);
}

// Hands out the one scratch header, overwritten by each call, so a caller must finish with it
// before another change begins.
FileDBHeader& FileDBStorage::nextHeader()
{
    m_next = m_header;
    return m_next;
}

const unsigned char* FileDBStorage::headerShare(FileDBHeader& header)
{
    // Comparing the first SHARE_SIZE bytes catches any change that affects the share. The result
    // lives in m_share and is overwritten by the next miss, so callers must use it before asking
    // again.
    if (!m_shareKnown || std::memcmp(m_sharedBytes, header.bytes(), FileDBHeader::SHARE_SIZE) != 0) {
        const TRVBuffer share = header.computeHeaderShare(viewOf(m_connectInfo.getLogicalDBPassword()));
        std::memcpy(m_share, share.getValue(), sizeof m_share);
        std::memcpy(m_sharedBytes, header.bytes(), FileDBHeader::SHARE_SIZE);
        m_shareKnown = true;
    }
    return m_share;
}

// The database hash follows the header's bytes 0..63.
void FileDBStorage::databaseHashMoved(unsigned char* sum, FileDBHeader& oldHeader, FileDBHeader& newHeader)
{
    // XORing the old share a second time removes it and leaves the slots' part, to which the new
    // share is added. The new share stays cached and serves as the old one in the next change.
    std::memcpy(sum, oldHeader.bytes() + FileDBHeader::SHARE_SIZE, FILEDB_HASH_SIZE);
    FileDBDigest::xorInto(sum, headerShare(oldHeader));
    FileDBDigest::xorInto(sum, headerShare(newHeader));
}

void FileDBStorage::writeHeader(const FileDBHeader& next)
{
    FileDBTransaction change(*m_log);
    // Throws if the table is not intact, before anything is written.
    touch();
    ++m_changes;
    m_log->write(m_role, 0, next.bytes(), FileDBHeader::SIZE);
    change.commit();
    // Replaced only after the commit, so a failure before that does not leave memory ahead of the
    // file.
    m_header = next;
}

// The count is meaningful only while the result is true. It moves on restores as well as on
// changes, so an unchanged count is what a caller can compare for.
bool FileDBStorage::getChangeCount(uint64_t& count) const
{
    count = m_changes;
    return m_intact;
}

void FileDBStorage::checkIntact() const
{
    if (!m_intact)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "a failed change awaits the next open");
}

// The header setters share one pattern: copy m_header into the scratch header, change a field
// there, and let commitHeader reseal and write it. Changing m_header directly would lose the old
// share that the hash has to shed.
void FileDBStorage::setMinorVersion(uint8_t version)
{
    SCOPE("FileDBStorage::setMinorVersion");
    FileDBHeader& next = nextHeader();
    next.setMinorVersionNumber(version);
    commitHeader(next);
}

void FileDBStorage::setPasswordExpirationTime(int32_t time)
{
    SCOPE("FileDBStorage::setPasswordExpirationTime");
    FileDBHeader& next = nextHeader();
    next.setPasswordExpirationTime(time);
    commitHeader(next);
}

void FileDBStorage::setLabel(const TRVString& label)
{
    SCOPE("FileDBStorage::setLabel");
    FileDBHeader& next = nextHeader();
    next.setFileLabel(label);
    commitHeader(next);
}

void FileDBStorage::incrRecordsAllocated()
{
    SCOPE("FileDBStorage::incrRecordsAllocated");
    FileDBHeader& next = nextHeader();
    next.setRecordsAllocated(m_header.getRecordsAllocated() + 1);
    commitHeader(next);
}

// Every slot hash depends on the password, so this is the one change here that rereads the whole
// file instead of adjusting the hash.
void FileDBStorage::setPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword, int32_t expirationTime)
{
    SCOPE("FileDBStorage::setPassword");
    checkIntact();
    const r_buffer_t current = viewOf(m_connectInfo.getLogicalDBPassword());
    // A wrong old password and a new one equal to the old are both refused with the same error.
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
    // Only after the header is written: touch must hand the log the old password, and a failed
    // write must leave the old one in use. The cached share is dropped because it was made with
    // the old password.
    m_connectInfo.setLogicalDBPassword(newPassword);
    m_shareKnown = false;
}

void FileDBStorage::xorMD5Hashes(TRVBuffer& out, const TRVBuffer& a, const TRVBuffer& b)
{
    out = FileDBDigest::xorHashes(a, b);
}

// Computes the hash from scratch, header share first and then each allocated slot, deleted ones
// included, since the status is not looked at.
void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, FileDBBinaryFile& file, const r_buffer_t& password,
                                                FileDBHeader& header)
{
    TRVBuffer hash = header.computeHeaderShare(password);
    const uint32_t count = header.getRecordsAllocated();
    const uint32_t length = header.getFixedRecordLength();
    // A file shorter than its header says fails as the read past its end
    // would, before a slot buffer is made for it; slots of no length
    // would let the count run over a file that holds nothing.
    if (header.getFileSize() > sizeOf(file))
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_READ_FAILED, "trv_read", 0);
    if (count > 0 && length == 0)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_CORRUPTION, "");
    if (count > 0) {
        FileDBBuffer slot(length);
        for (uint32_t i = 0; i < count; ++i) {
            readWhole(file, header.getSlotPosition(i), slot, length);
            hash = FileDBDigest::xorHashes(hash, header.computeSlotHash(slot.view(), password));
        }
    }
    out = hash;
}

void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, FileDBHeader& oldHeader, FileDBHeader& newHeader)
{
    unsigned char sum[FILEDB_HASH_SIZE];
    databaseHashMoved(sum, oldHeader, newHeader);
    out = TRVBuffer(sizeof sum, sum);
}

// XORs the hash of one slot into the stored hash, leaving the header share as it is. The same
// operation adds a slot or takes out one already counted.
void FileDBStorage::computePasswordDatabaseHash(TRVBuffer& out, const FileDBBuffer& slot)
{
    const r_buffer_t password = viewOf(m_connectInfo.getLogicalDBPassword());
    out = FileDBDigest::xorHashes(m_header.getPasswordDatabaseHash(), m_header.computeSlotHash(slot.view(), password));
}

// Takes the old slot out and puts the new one in. With small numbers, a share of 6 and slots 3 and
// 5 give 6^3^5 = 0; replacing 5 by 7 gives 0^5^7 = 2, which equals 6^3^7.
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
    checkIntact();
    // At 0xFFFFFFFF the count plus one would wrap to 0. Both limits are checked before anything is
    // prepared or written.
    if (count == 0xFFFFFFFFu || position + length > FILEDB_MAX_FILE_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "trv_write", EFBIG);
    FileDBHeader& next = nextHeader();
    next.setRecordsAllocated(count + 1);
    next.setPasswordHeaderHash(viewOf(m_connectInfo.getLogicalDBPassword()));
    unsigned char sum[FILEDB_HASH_SIZE];
    // The record count changes the header, so its share moves as well as the new slot's hash being
    // added; replaceSlot needs only the slot part.
    databaseHashMoved(sum, m_header, next);
    const TRVBuffer slotHash = next.computeSlotHash(slot.view(), viewOf(m_connectInfo.getLogicalDBPassword()));
    FileDBDigest::xorInto(sum, slotHash.getValue());
    next.setPasswordDatabaseHash(TRVBuffer(sizeof sum, sum));

    // Slot and header go into one transaction, because a slot without its count, or a count
    // without its slot, would not match the stored hash at the next open.
    FileDBTransaction change(*m_log);
    touch();
    m_log->write(m_role, position, slot.bytes(), length);
    m_log->write(m_role, 0, next.bytes(), FileDBHeader::SIZE);
    change.commit();
    m_header = next;
    return position;
}

void FileDBStorage::readSlot(uint64_t position, FileDBBuffer& slot)
{
    checkIntact();
    readWhole(m_file, position, slot, m_header.getFixedRecordLength());
    // Does nothing once the open has been verified.
    hashWhileVerifying(position, slot);
}

void FileDBStorage::readSlotPrefix(uint64_t position, FileDBBuffer& slot, uint32_t n)
{
    // The database hash needs whole slots, so while verifying the full slot is read even if the
    // caller wants only its start. A request for the full length or more is also served as a whole
    // slot.
    if (m_verifying || n >= m_header.getFixedRecordLength()) {
        readSlot(position, slot);
        return;
    }
    checkIntact();
    readWhole(m_file, position, slot, n);
}

void FileDBStorage::replaceSlot(uint64_t position, const FileDBBuffer& newSlot)
{
    SCOPE("FileDBStorage::replaceSlot");
    const uint32_t length = m_header.getFixedRecordLength();
    // The position must be the exact start of a slot within the file. With a length of 100, 200
    // bytes past the header is accepted if the file reaches beyond it, while 250 leaves a
    // remainder of 50 and is refused.
    const bool isSlot = length > 0 && position >= FileDBHeader::SIZE &&
                        (position - FileDBHeader::SIZE) % length == 0 && position < m_header.getFileSize();
    FileDBBuffer& oldSlot = getRecordBuffer();
    // The old slot is read into the shared record buffer, so a new slot passed in that same buffer
    // would be overwritten before it was written.
    if (!isSlot || newSlot.getCapacity() != length || &newSlot == &oldSlot)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    // The stored bytes are needed to take their hash out of the database hash.
    readSlot(position, oldSlot);
    TRVBuffer hash;
    computePasswordDatabaseHash(hash, oldSlot, newSlot);
    FileDBHeader& next = nextHeader();
    next.setPasswordDatabaseHash(hash);

    FileDBTransaction change(*m_log);
    touch();
    ++m_changes;
    m_log->write(m_role, position, newSlot.bytes(), length);
    m_log->write(m_role, 0, next.bytes(), FileDBHeader::SIZE);
    change.commit();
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
