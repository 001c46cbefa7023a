#include "filedbrecordfields.h"

#include "filedbbuffer.h"

void FileDBRecordFields::getCommon(FileDBBuffer& slot)
{
    slot.setPosition(0);
    slot.get(status);
    slot.get(recordID);
    slot.get(recordDER);
    slot.get(label);
}

void FileDBRecordFields::putCommon(FileDBBuffer& slot) const
{
    slot.reset();
    slot.put(status);
    slot.put(recordID);
    slot.put(recordDER);
    slot.put(label);
}

uint32_t FileDBRecordFields::getCommonSize() const
{
    return 4 + 4 + sizeOf(recordDER) + sizeOf(label);
}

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
    return slot.getDataLength();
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
