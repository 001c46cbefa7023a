/*
 * Turns key, key pair and CRL records into the fields of a file slot, and slots back into fields.
 * Building from a record takes the DER encoding and label and derives SHA-1 or certificate keys
 * from the record's parts; building from a slot reads the stored keys back without computing them
 * again. In a slot the common fields come first and the keys of the record type follow. The
 * reading constructors, toBuffer, getSize and the walks behind FileDBSlotRecord::encodingOf depend
 * on the same field order, so a change to one has to be made in all of them.
 */
#include "filedbrecordfields.h"

#include "filedbbuffer.h"
#include "filedbcertificatekeys.h"
#include "filedbdigest.h"
#include "trvasncrlrecord.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbutility.h"
#include "x509_certificate.h"

// Fills the common fields of an object that already exists, for the key pair and CRL constructors.
// Key records go through commonOf instead, because their delegating constructors need the common
// part before the object is built.
template <class Record>
void FileDBRecordFields::setCommon(const Record& record, uint32_t slotStatus)
{
    status = slotStatus;
    recordID = TRVDBUtility::asnToRecordID(record.recordID);
    recordDER = TRVASNUtility::getDEREncoding(record);
    label = TRVDBUtility::asnToLabelBuffer(record.label);
}

// Returns the common part as a value of its own, so that it can be handed along a chain of
// constructors.
template <class Record>
FileDBRecordFields FileDBRecordFields::commonOf(const Record& record, uint32_t status)
{
    const uint32_t id = TRVDBUtility::asnToRecordID(record.recordID);
    const TRVBuffer der = TRVASNUtility::getDEREncoding(record);
    return FileDBRecordFields(status, id, der, TRVDBUtility::asnToLabelBuffer(record.label));
}

void FileDBRecordFields::getCommon(FileDBBuffer& slot)
{
    // Rewinding first makes the result independent of how far the slot was read before, for
    // example by isRecordDeleted, which stops after the status.
    slot.setPosition(0);
    slot.get(status);
    slot.get(recordID);
    slot.get(recordDER);
    slot.get(label);
}

void FileDBRecordFields::putCommon(FileDBBuffer& slot) const
{
    // The reset has to come before the first put, so that nothing of an earlier record in a reused
    // slot stays ahead of or between these fields.
    slot.reset();
    slot.put(status);
    slot.put(recordID);
    slot.put(recordDER);
    slot.put(label);
}

// The two fours are the status and record ID words; sizeOf accounts for the two variable fields. A
// field added to putCommon has to be added here too, or the computed size falls short of what is
// written.
uint32_t FileDBRecordFields::getCommonSize() const
{
    return 4 + 4 + sizeOf(recordDER) + sizeOf(label);
}

// For callers without a digest at hand. The delegated constructor takes the digest by non-const
// reference, which a temporary cannot bind to, so a local one is made in the body and the finished
// fields are assigned over this object.
FileDBKeyRecordFields::FileDBKeyRecordFields(const TRVKRYAlgorithmFactory* factory, const TRVASNKeyRecord& record,
                                             uint32_t status, uint32_t reservedWord)
    : reserved(reservedWord)
{
    FileDBDigest digest(factory);
    *this = FileDBKeyRecordFields(digest, record, status, reservedWord);
}

// Static, because it runs while the constructor's arguments are evaluated, before there is an
// object to fill.
FileDBRecordFields FileDBKeyRecordFields::keyCommonOf(const TRVASNKeyRecord& record, uint32_t status)
{
    // The result is dropped on purpose: if the record cannot yield its certificate, the exception
    // comes here, before the record is encoded.
    record.getCertificate();
    return commonOf(record, status);
}

// First step of a chain of three constructors: this one makes the common fields, the next derives
// the certificate keys, and the last stores both. A caller with several records can pass the same
// digest each time.
FileDBKeyRecordFields::FileDBKeyRecordFields(FileDBDigest& digest, const TRVASNKeyRecord& record, uint32_t status,
                                             uint32_t reservedWord)
    : FileDBKeyRecordFields(keyCommonOf(record, status), digest, record, reservedWord)
{
}

// The common part must exist by now, since the certificate keys are derived with its recordDER as
// well as the certificate; the record is thus encoded once for both uses.
FileDBKeyRecordFields::FileDBKeyRecordFields(const FileDBRecordFields& common, FileDBDigest& digest,
                                             const TRVASNKeyRecord& record, uint32_t reservedWord)
    : FileDBKeyRecordFields(common, FileDBCertificateKeys::of(record.getCertificate(), common.recordDER, digest),
                            reservedWord)
{
}

FileDBKeyRecordFields::FileDBKeyRecordFields(const FileDBRecordFields& common, const FileDBCertificateKeys& keys,
                                             uint32_t reservedWord)
    : FileDBRecordFields(common),
      reserved(reservedWord),
      signatureKey(keys.signature),
      unsignedCertificateKey(keys.unsignedCertificate),
      subjectNameKey(keys.subjectName),
      subjectPublicKeyInfoKey(keys.subjectPublicKeyInfo),
      issuerAndSerialNumberKey(keys.issuerAndSerialNumber)
{
}

// Reads in the order toBuffer writes: the common fields, one plain word, then five keys. This is
// the shape that walk(slot, 1, 5, der) expects of a key slot.
FileDBKeyRecordFields::FileDBKeyRecordFields(FileDBBuffer& slot)
{
    getCommon(slot);
    slot.get(reserved);
    slot.get(signatureKey);
    slot.get(unsignedCertificateKey);
    slot.get(subjectNameKey);
    slot.get(subjectPublicKeyInfoKey);
    slot.get(issuerAndSerialNumberKey);
}

// The extra 4 is the reserved word, which is stored as a bare word without a length.
uint32_t FileDBKeyRecordFields::getSize() const
{
    return getCommonSize() + 4 + sizeOf(signatureKey) + sizeOf(unsignedCertificateKey) + sizeOf(subjectNameKey) +
           sizeOf(subjectPublicKeyInfoKey) + sizeOf(issuerAndSerialNumberKey);
}

uint32_t FileDBKeyRecordFields::toBuffer(FileDBBuffer& slot) const
{
    putCommon(slot);
    slot.put(reserved);
    slot.put(signatureKey);
    slot.put(unsignedCertificateKey);
    slot.put(subjectNameKey);
    slot.put(subjectPublicKeyInfoKey);
    slot.put(issuerAndSerialNumberKey);
    // The length is taken after the last put, so it covers the common fields, the reserved word
    // and the five keys.
    return slot.getDataLength();
}

FileDBKeyPairRecordFields::FileDBKeyPairRecordFields(const TRVKRYAlgorithmFactory* factory,
                                                     const TRVASNKeyPairRecord& record, uint32_t status)
{
    const TRVASNKeyPair& keyPair = record.getKeyPair();
    setCommon(record, status);
    // The one key of a key pair is the SHA-1 digest of the public key info inside its
    // certification request, not of the whole request.
    subjectPublicKeyInfoKey =
        TRVDBUtility::getSHA1Digest(keyPair.certificationRequest.certificationRequestInfo.subjectPKInfo, factory);
}

FileDBKeyPairRecordFields::FileDBKeyPairRecordFields(FileDBBuffer& slot)
{
    getCommon(slot);
    slot.get(subjectPublicKeyInfoKey);
}

uint32_t FileDBKeyPairRecordFields::getSize() const
{
    return getCommonSize() + sizeOf(subjectPublicKeyInfoKey);
}

uint32_t FileDBKeyPairRecordFields::toBuffer(FileDBBuffer& slot) const
{
    putCommon(slot);
    slot.put(subjectPublicKeyInfoKey);
    return slot.getDataLength();
}

FileDBCRLRecordFields::FileDBCRLRecordFields(const TRVKRYAlgorithmFactory* factory, const TRVASNCRLRecord& record,
                                             uint32_t status)
{
    setCommon(record, status);
    // Each digest covers a different part of the CRL: the signature, the whole to-be-signed list,
    // and the issuer name within that list. CRLs of the same issuer therefore share issuerNameKey,
    // while the other two tell them apart.
    signatureKey = TRVDBUtility::getSHA1Digest(record.crl.signature, factory);
    unsignedCRLKey = TRVDBUtility::getSHA1Digest(record.crl.tbsCertList, factory);
    issuerNameKey = TRVDBUtility::getSHA1Digest(record.crl.tbsCertList.issuer, factory);
}

// The three keys carry no names in the slot, so swapping two reads would not fail but would
// silently exchange their values.
FileDBCRLRecordFields::FileDBCRLRecordFields(FileDBBuffer& slot)
{
    getCommon(slot);
    slot.get(signatureKey);
    slot.get(unsignedCRLKey);
    slot.get(issuerNameKey);
}

uint32_t FileDBCRLRecordFields::getSize() const
{
    return getCommonSize() + sizeOf(signatureKey) + sizeOf(unsignedCRLKey) + sizeOf(issuerNameKey);
}

uint32_t FileDBCRLRecordFields::toBuffer(FileDBBuffer& slot) const
{
    putCommon(slot);
    slot.put(signatureKey);
    slot.put(unsignedCRLKey);
    slot.put(issuerNameKey);
    return slot.getDataLength();
}
