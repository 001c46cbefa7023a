/*
 * Keeps a database file's header as one raw byte array and reads or writes its fields in place at
 * fixed offsets. The header hash covers the bytes ahead of it plus the password, so those fields
 * must be set before it; changing one later does not renew the hash. The database hash is handed
 * in by the caller and only stored and compared here. Loading accepts the bytes as they are, so
 * validate() has to be called separately.
 */
#include "filedbheader.h"

#include "filedbbinaryfile.h"
#include "trvbyteorder.h"
#include "trvdbexception.h"
#include "trvutility.h"

#include <algorithm>
#include <cstring>

namespace {

const char SOURCE[] = "dbfile/src/filedbheader";
const unsigned char MAGIC[2] = {0x37, 0x48};
const unsigned int LABEL_OFFSET = 24;
// Also the number of bytes the header hash covers: offsets 0 to 47, which take in the label's
// start at 24.
const unsigned int HEADER_HASH_OFFSET = 48;
const unsigned int DATABASE_HASH_OFFSET = FileDBHeader::SHARE_SIZE;

}  // namespace

FileDBHeader::FileDBHeader(const TRVKRYAlgorithmFactory* factory) : m_factory(factory), m_digest(factory)
{
    std::memset(m_bytes, 0, SIZE);
    std::memcpy(m_bytes, MAGIC, 2);
    m_bytes[2] = MAJOR_VERSION;
}

FileDBHeader::FileDBHeader(const TRVKRYAlgorithmFactory* factory, FileDBBinaryFile& file)
    : m_factory(factory), m_digest(factory)
{
    file.setPosition(0, FILEDB_FROM_START);
    file.read(m_bytes, SIZE);
}

FileDBHeader::FileDBHeader(const TRVKRYAlgorithmFactory* factory, const unsigned char* bytes)
    : m_factory(factory), m_digest(factory)
{
    std::memcpy(m_bytes, bytes, SIZE);
}

FileDBHeader::FileDBHeader(const FileDBHeader& other) : FileDBHeader(other.m_factory, other.m_bytes) {}

FileDBHeader& FileDBHeader::operator=(const FileDBHeader& other)
{
    // Only the bytes are taken over; the factory and digest stay this object's own. memmove keeps
    // self-assignment defined.
    std::memmove(m_bytes, other.m_bytes, SIZE);
    return *this;
}

uint32_t FileDBHeader::word(unsigned int offset) const
{
    uint32_t raw;
    std::memcpy(&raw, m_bytes + offset, 4);
    // Swapping to network order is its own inverse, so the same call turns stored bytes back into
    // a host value.
    return trv_hton(raw);
}

void FileDBHeader::setWord(unsigned int offset, uint32_t value)
{
    trv_hton(m_bytes + offset, value);
}

int32_t FileDBHeader::getPasswordExpirationTime() const
{
    return static_cast<int32_t>(word(4));
}

void FileDBHeader::setPasswordExpirationTime(int32_t time)
{
    setWord(4, static_cast<uint32_t>(time));
}

void FileDBHeader::setFileType(const unsigned char* type)
{
    std::memcpy(m_bytes + 8, type, 8);
}

TRVString FileDBHeader::getFileLabel() const
{
    const char* field = reinterpret_cast<const char*>(m_bytes + LABEL_OFFSET);
    // The length is bounded because a field read from a file may have no terminating zero.
    const size_t n = strnlen(field, LABEL_SIZE);
    TRVString label;
    label.append(field, static_cast<unsigned int>(n));
    return TRVUtility::netStringToHostString(label);
}

void FileDBHeader::setFileLabel(const TRVString& label)
{
    const TRVString net = TRVUtility::hostStringToNetString(label);
    // Clearing first removes the tail of a longer old label, which would otherwise remain in the
    // hashed bytes. At most LABEL_SIZE - 1 bytes are then copied, so a zero always ends the field.
    std::memset(m_bytes + LABEL_OFFSET, 0, LABEL_SIZE);
    const size_t n = strnlen(net.c_str(), std::min<size_t>(net.length(), LABEL_SIZE - 1));
    std::memcpy(m_bytes + LABEL_OFFSET, net.c_str(), n);
}

TRVBuffer FileDBHeader::computePasswordHeaderHash(const r_buffer_t& password)
{
    return m_digest.md5(r_buffer_t(m_bytes, HEADER_HASH_OFFSET), password);
}

void FileDBHeader::setPasswordHeaderHash(const r_buffer_t& password)
{
    const TRVBuffer hash = computePasswordHeaderHash(password);
    std::memcpy(m_bytes + HEADER_HASH_OFFSET, hash.getValue(), FILEDB_HASH_SIZE);
}

void FileDBHeader::setPasswordDatabaseHash(const TRVBuffer& hash)
{
    if (hash.getLength() != FILEDB_HASH_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVKRY_ERR_INVALID_ALGORITHM, "Invalid digest size");
    std::memcpy(m_bytes + DATABASE_HASH_OFFSET, hash.getValue(), FILEDB_HASH_SIZE);
}

uint64_t FileDBHeader::getFileSize() const
{
    // Widened before multiplying: 1,000,000 records of 5,000 bytes make 5,000,000,000, which does
    // not fit in 32 bits.
    return SIZE + static_cast<uint64_t>(getFixedRecordLength()) * getRecordsAllocated();
}

uint64_t FileDBHeader::getSlotPosition(uint32_t index) const
{
    // Slots count from 0, so slot 0 starts right behind the header. The index is not checked; the
    // number of allocated records gives the end of the file.
    return SIZE + static_cast<uint64_t>(getFixedRecordLength()) * index;
}

void FileDBHeader::write(FileDBBinaryFile& file) const
{
    file.setPosition(0, FILEDB_FROM_START);
    file.write(m_bytes, SIZE);
}

void FileDBHeader::validate() const
{
    if (std::memcmp(m_bytes, MAGIC, 2) != 0 || m_bytes[2] != MAJOR_VERSION)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_HEADER, "");
}

bool FileDBHeader::verifyPasswordHeaderHash(const r_buffer_t& password)
{
    return computePasswordHeaderHash(password) == getPasswordHeaderHash();
}

bool FileDBHeader::verifyPasswordDatabaseHash(const TRVBuffer& hash) const
{
    return hash == getPasswordDatabaseHash();
}

TRVBuffer FileDBHeader::computeHeaderShare(const r_buffer_t& password)
{
    // Covers all bytes ahead of the database hash, so they must be final before the share is
    // computed.
    return m_digest.md5(r_buffer_t(m_bytes, DATABASE_HASH_OFFSET), password);
}

TRVBuffer FileDBHeader::computeSlotHash(const r_buffer_t& slot, const r_buffer_t& password)
{
    return m_digest.md5(slot, password);
}
