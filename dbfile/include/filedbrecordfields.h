/*
 * The slot layouts of the three tables.  Every slot starts with
 *
 *   status (32-bit: 1 live, 2 deleted), record ID (32-bit),
 *   record DER (length-prefixed), label in network form (length-prefixed)
 *
 * and goes on with its table's index keys, each length-prefixed (20-byte
 * SHA-1 digests of parts of the record):
 *
 *   key file:     reserved (32-bit, written 0), signature, unsigned
 *                 certificate, subject name, SubjectPublicKeyInfo, issuer
 *                 and serial number
 *   request file: SubjectPublicKeyInfo of the request
 *   CRL file:     signature, unsigned CRL, issuer name
 *
 * The classes are plain value holders: made from a record (its ID, DER and
 * label, the keys digested with the factory) or read from a slot buffer,
 * sized, and written into a reset one (the slot's tail stays zero).
 */
#ifndef FILEDBRECORDFIELDS_H
#define FILEDBRECORDFIELDS_H

#include "trvbuffer.h"

#include <cstdint>

class FileDBBuffer;
class FileDBCertificateKeys;
class FileDBDigest;
class TRVASNCRLRecord;
class TRVASNKeyPairRecord;
class TRVASNKeyRecord;
class TRVKRYAlgorithmFactory;

// The four fields every slot starts with.
class FileDBRecordFields {
public:
    uint32_t status = 0;
    uint32_t recordID = 0;
    TRVBuffer recordDER;
    TRVBuffer label;

protected:
    FileDBRecordFields() = default;
    FileDBRecordFields(uint32_t slotStatus, uint32_t id, const TRVBuffer& der, const TRVBuffer& labelBytes)
        : status(slotStatus), recordID(id), recordDER(der), label(labelBytes)
    {
    }
    // The record's ID (its first INTEGER), DER and label.
    template <class Record>
    void setCommon(const Record& record, uint32_t status);
    template <class Record>
    static FileDBRecordFields commonOf(const Record& record, uint32_t status);
    // Position 0, then the four fields.
    void getCommon(FileDBBuffer& slot);
    // Resets the slot, then puts the four fields.
    void putCommon(FileDBBuffer& slot) const;
    uint32_t getCommonSize() const;
    // A length-prefixed field's size.
    static uint32_t sizeOf(const TRVBuffer& field) { return 4 + field.getLength(); }
};

class FileDBKeyRecordFields : public FileDBRecordFields {
public:
    FileDBKeyRecordFields() = default;
    // The certificate's keys; a record without one raises ASN_WRONG_TYPE.
    FileDBKeyRecordFields(const TRVKRYAlgorithmFactory* factory, const TRVASNKeyRecord& record, uint32_t status,
                          uint32_t reserved);
    // The same with the digest's kept SHA-1.
    FileDBKeyRecordFields(FileDBDigest& digest, const TRVASNKeyRecord& record, uint32_t status, uint32_t reserved);
    explicit FileDBKeyRecordFields(FileDBBuffer& slot);
    // 140 + DER length + label length with 20-byte keys.
    uint32_t getSize() const;
    // The used length afterwards.
    uint32_t toBuffer(FileDBBuffer& slot) const;

    uint32_t reserved = 0;
    TRVBuffer signatureKey;
    TRVBuffer unsignedCertificateKey;
    TRVBuffer subjectNameKey;
    TRVBuffer subjectPublicKeyInfoKey;
    TRVBuffer issuerAndSerialNumberKey;

private:
    // The certificate first: a record without one raises before anything
    // is encoded.
    static FileDBRecordFields keyCommonOf(const TRVASNKeyRecord& record, uint32_t status);
    // Every field made in place, from the common fields and then the keys
    // digested inside their DER.
    FileDBKeyRecordFields(const FileDBRecordFields& common, FileDBDigest& digest, const TRVASNKeyRecord& record,
                          uint32_t reserved);
    FileDBKeyRecordFields(const FileDBRecordFields& common, const FileDBCertificateKeys& keys, uint32_t reserved);
};

class FileDBKeyPairRecordFields : public FileDBRecordFields {
public:
    FileDBKeyPairRecordFields() = default;
    FileDBKeyPairRecordFields(const TRVKRYAlgorithmFactory* factory, const TRVASNKeyPairRecord& record,
                              uint32_t status);
    explicit FileDBKeyPairRecordFields(FileDBBuffer& slot);
    // 40 + DER length + label length with a 20-byte key.
    uint32_t getSize() const;
    uint32_t toBuffer(FileDBBuffer& slot) const;

    TRVBuffer subjectPublicKeyInfoKey;
};

class FileDBCRLRecordFields : public FileDBRecordFields {
public:
    FileDBCRLRecordFields() = default;
    FileDBCRLRecordFields(const TRVKRYAlgorithmFactory* factory, const TRVASNCRLRecord& record, uint32_t status);
    explicit FileDBCRLRecordFields(FileDBBuffer& slot);
    // 88 + DER length + label length with 20-byte keys.
    uint32_t getSize() const;
    uint32_t toBuffer(FileDBBuffer& slot) const;

    TRVBuffer signatureKey;
    TRVBuffer unsignedCRLKey;
    TRVBuffer issuerNameKey;
};

#endif
