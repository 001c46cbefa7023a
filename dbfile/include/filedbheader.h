/*
 * FileDBHeader: the 80 bytes at the start of every table file.
 *
 *   0  2  magic number "7H"          24 24  label (network form, <= 23 bytes)
 *   2  1  major version (3)          48 16  header hash
 *   3  1  minor version              64 16  database hash
 *   4  4  password expiry (signed seconds since 1970, 0 = never)
 *   8  8  file type ("X509KEY\0", "X509KYP\0", "X509CRL\0")
 *  16  4  slot length L              20  4  slots allocated N
 *
 * Integers are big-endian.  The header hash is MD5(bytes 0..47 || password);
 * the database hash is MD5(bytes 0..63 || password) XOR the hash of every
 * slot, MD5(its L bytes || password).  The password itself is never stored.
 */
#ifndef FILEDBHEADER_H
#define FILEDBHEADER_H

#include "filedbdigest.h"
#include "trvbuffer.h"
#include "trvstring.h"

#include <cstdint>

class FileDBBinaryFile;

class FileDBHeader {
public:
    static const unsigned int SIZE = 80;
    static const uint8_t MAJOR_VERSION = 3;
    static const unsigned int LABEL_SIZE = 24;
    // The bytes the header share covers.
    static const unsigned int SHARE_SIZE = 64;

    // A new header: zero but for the magic number and major version.
    explicit FileDBHeader(const TRVKRYAlgorithmFactory* factory);
    // The 80 bytes at offset 0 of the file.
    FileDBHeader(const TRVKRYAlgorithmFactory* factory, FileDBBinaryFile& file);
    FileDBHeader(const TRVKRYAlgorithmFactory* factory, const unsigned char* bytes);
    // A copy of the bytes, with its own digest object over the same factory.
    FileDBHeader(const FileDBHeader& other);
    // Copies the bytes and keeps this header's digest object.
    FileDBHeader& operator=(const FileDBHeader& other);

    TRVBuffer getBuffer() const { return TRVBuffer(SIZE, m_bytes); }
    const unsigned char* bytes() const { return m_bytes; }
    TRVBuffer getMagicNumber() const { return TRVBuffer(2, m_bytes); }
    uint8_t getMajorVersionNumber() const { return m_bytes[2]; }
    uint8_t getMinorVersionNumber() const { return m_bytes[3]; }
    int32_t getPasswordExpirationTime() const;
    TRVBuffer getFileType() const { return TRVBuffer(8, m_bytes + 8); }
    uint32_t getFixedRecordLength() const { return word(16); }
    uint32_t getRecordsAllocated() const { return word(20); }
    TRVString getFileLabel() const;
    TRVBuffer getPasswordHeaderHash() const { return TRVBuffer(FILEDB_HASH_SIZE, m_bytes + 48); }
    TRVBuffer getPasswordDatabaseHash() const { return TRVBuffer(FILEDB_HASH_SIZE, m_bytes + 64); }

    void setMinorVersionNumber(uint8_t version) { m_bytes[3] = version; }
    void setPasswordExpirationTime(int32_t time);
    // Exactly 8 bytes.
    void setFileType(const unsigned char* type);
    void setFixedRecordLength(uint32_t length) { setWord(16, length); }
    void setRecordsAllocated(uint32_t count) { setWord(20, count); }
    // Cut at 23 bytes, or at a NUL byte.
    void setFileLabel(const TRVString& label);
    void setPasswordHeaderHash(const r_buffer_t& password);
    // 16 bytes, else 572004 "Invalid digest size".
    void setPasswordDatabaseHash(const TRVBuffer& hash);

    // The file's length this header claims: 80 + L * N, in 64 bits.
    uint64_t getFileSize() const;
    // Offset of slot i.
    uint64_t getSlotPosition(uint32_t index) const;

    // Seeks to 0 and writes the 80 bytes.
    void write(FileDBBinaryFile& file) const;
    // Magic number and major version, else 574017.
    void validate() const;
    TRVBuffer computePasswordHeaderHash(const r_buffer_t& password);
    bool verifyPasswordHeaderHash(const r_buffer_t& password);
    bool verifyPasswordDatabaseHash(const TRVBuffer& hash) const;

    // MD5(bytes 0..63 || password): the header's share of the database hash.
    TRVBuffer computeHeaderShare(const r_buffer_t& password);
    // MD5(slot || password) with this header's digest object.
    TRVBuffer computeSlotHash(const r_buffer_t& slot, const r_buffer_t& password);

private:
    uint32_t word(unsigned int offset) const;
    void setWord(unsigned int offset, uint32_t value);

    const TRVKRYAlgorithmFactory* m_factory;
    FileDBDigest m_digest;
    unsigned char m_bytes[SIZE];
};

#endif
