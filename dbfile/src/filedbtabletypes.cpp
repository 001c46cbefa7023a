/*
 * Gives three tables (keys, key pairs and CRLs) the keys of their indexes. The same key is reached
 * by three roads: from a record's fields (fieldsOf, then uniqueKeys and multiKeys), from a stored
 * slot (slotKeys), and from an object to look up (uniqueKeyOf, multiKeyOf). An index works only
 * while the three agree on its position and on the bytes of its key. For a lookup, a label is the
 * key as it stands and the other objects are reduced to SHA-1 digests.
 */
#include "filedbtabletypes.h"

#include "asn_bitstring.h"
#include "asn_x500name.h"
#include "filedbbuffer.h"
#include "filedbdigest.h"
#include "issuerandserialnumber.h"
#include "subjectpublickeyinfo.h"
#include "tbscertificate.h"
#include "tbscertlist.h"
#include "trvasnlabelstring.h"
#include "trvdbexception.h"
#include "trvasnutility.h"
#include "trvdbutility.h"

namespace {

// Overload resolution picks this one for objects whose static type is not asn_x500name, such as a
// bit string or a TBSCertificate; names take the overload below, so a name passed as a plain
// asn_object would miss the kept digest.
TRVBuffer digest(const asn_object& object, FileDBDigest& digests)
{
    return TRVDBUtility::getSHA1Digest(object, digests.sha1());
}

// Through the kept name digest: the subject counted before an insert is
// the one the insert indexes.
TRVBuffer digest(const asn_x500name& name, FileDBDigest& digests)
{
    unsigned char room[256];
    buffer_t der(room, sizeof room, ASN_ORDINARY);
    const r_buffer_t contents = TRVASNUtility::getKeptDEREncoding(name, der);
    der.append(contents);
    return digests.nameSHA1(der);
}

// A label is not digested: its own text is the index key.
TRVBuffer labelOf(const asn_object& key)
{
    return TRVDBUtility::asnToLabelBuffer(TRVDBUtility::downcastLabelString(key));
}

// Reads the field at the slot's position, bytes and length together, and leaves the position
// behind it, so successive calls give successive fields.
FileDBIndexKey keyAt(FileDBBuffer& slot)
{
    uint32_t n = 0;
    const unsigned char* bytes = slot.getInPlace(n);
    return FileDBIndexKey(bytes, n);
}

// The fields every slot starts with: the record ID and where the DER lies
// kept, the label returned.
template <class Keys>
FileDBIndexKey commonKeys(FileDBBuffer& slot, Keys& keys)
{
    // Reading starts at the front, wherever an earlier reader left the position.
    slot.setPosition(0);
    uint32_t status = 0, n = 0;
    // The status is read only to get past it to the record ID.
    slot.get(status);
    slot.get(keys.recordID);
    const unsigned char* der = slot.getInPlace(n);
    keys.der = r_buffer_t(der, n);
    // The label lies directly behind the DER, so it can be read only after the DER has been
    // stepped over.
    return keyAt(slot);
}

}  // namespace

const char FileDBKeyTable::SOURCE[] = "dbfile/src/filedbkeystorage";
const char FileDBKeyTable::NAME[] = "FileDBKeyStorage";
// Seven letters and a zero byte fill the eight bytes; the three tables differ in the last three
// letters.
const unsigned char FileDBKeyTable::TYPE[8] = {'X', '5', '0', '9', 'K', 'E', 'Y', 0};
// Position i belongs to the key at position i of uniqueKeys: a clash on key 2, the unsigned
// certificate, is reported by code 2 here.
const int FileDBKeyTable::DUPLICATE_CODES[UNIQUE] = {
    TRVDB_ERR_DUP_UNIQUE_KEY_LABEL, TRVDB_ERR_DUP_UNIQUE_KEY_SIGNATURE, TRVDB_ERR_DUP_UNIQUE_KEY_UNSIGNED_CERTIFICATE,
    TRVDB_ERR_DUP_UNIQUE_KEY_ISSUER_AND_SERIAL_NUMBER};

FileDBKeyTable::Fields FileDBKeyTable::fieldsOf(FileDBDigest& digest, const Record& record)
{
    return Fields(digest, record, 1, 0);
}

// This order is shared with DUPLICATE_CODES and with the unique positions in slotKeys; moving a
// key means changing all three. The issuer and serial number, for example, is number 3 in each.
std::array<TRVBuffer, FileDBKeyTable::UNIQUE> FileDBKeyTable::uniqueKeys(const Fields& fields)
{
    return {fields.label, fields.signatureKey, fields.unsignedCertificateKey, fields.issuerAndSerialNumberKey};
}

std::array<TRVBuffer, FileDBKeyTable::MULTI> FileDBKeyTable::multiKeys(const Fields& fields)
{
    return {fields.subjectNameKey, fields.subjectPublicKeyInfoKey};
}

// Fields must be read in the order in which they are stored, which is not the index order: both
// multi keys lie before the last unique key, so unique[3] is filled last.
void FileDBKeyTable::slotKeys(FileDBBuffer& slot, FileDBSlotKeys<UNIQUE, MULTI>& keys)
{
    keys.unique[0] = commonKeys(slot, keys);
    uint32_t reserved = 0;
    // This number stands between the label and the signature key; without reading it, every key
    // after it would be taken from the wrong place.
    slot.get(reserved);
    keys.unique[1] = keyAt(slot);
    keys.unique[2] = keyAt(slot);
    keys.multi[0] = keyAt(slot);
    keys.multi[1] = keyAt(slot);
    keys.unique[3] = keyAt(slot);
}

// The selector decides both the type the object is cast to and how the key is made. Selectors not
// named here are taken as the issuer and serial number, so a caller must pass one that belongs to
// this table.
TRVBuffer FileDBKeyTable::uniqueKeyOf(unsigned selector, const asn_object& key, FileDBDigest& digests)
{
    switch (selector) {
    case TRVDBManager::KEY_LABEL:
        return labelOf(key);
    case TRVDBManager::KEY_SIGNATURE:
        return digest(TRVDBUtility::downcastBitString(key), digests);
    case TRVDBManager::KEY_UNSIGNED_CERTIFICATE:
        return digest(TRVDBUtility::downcastTBSCertificate(key), digests);
    default:
        return digest(TRVDBUtility::downcastIssuerAndSerialNumber(key), digests);
    }
}

// The subject name goes through the name overload of digest and the public key through the general
// one.
TRVBuffer FileDBKeyTable::multiKeyOf(unsigned selector, const asn_object& key, FileDBDigest& digests)
{
    if (selector == TRVDBManager::KEY_SUBJECT_NAME)
        return digest(TRVDBUtility::downcastX500name(key), digests);
    return digest(TRVDBUtility::downcastSubjectPublicKeyInfo(key), digests);
}

// Makes the same casts as multiKeyOf and drops their results, so a key's type is tested without
// computing a digest.
void FileDBKeyTable::checkMultiKey(unsigned selector, const asn_object& key)
{
    if (selector == TRVDBManager::KEY_SUBJECT_NAME)
        TRVDBUtility::downcastX500name(key);
    else
        TRVDBUtility::downcastSubjectPublicKeyInfo(key);
}

const char FileDBKeyPairTable::SOURCE[] = "dbfile/src/filedbkeypairstorage";
const char FileDBKeyPairTable::NAME[] = "FileDBKeyPairStorage";
const unsigned char FileDBKeyPairTable::TYPE[8] = {'X', '5', '0', '9', 'K', 'Y', 'P', 0};
const int FileDBKeyPairTable::DUPLICATE_CODES[UNIQUE] = {TRVDB_ERR_DUP_UNIQUE_KEY_LABEL,
                                                         TRVDB_ERR_DUP_UNIQUE_KEY_SUBJECT_PUBLIC_KEY_INFO};

// Hands on the digest's factory, where the key table hands on the digest object itself.
FileDBKeyPairTable::Fields FileDBKeyPairTable::fieldsOf(FileDBDigest& digest, const Record& record)
{
    return Fields(digest.factory(), record, 1);
}

// The public key is a unique key here but a multi key in the key table: several certificates may
// share one public key, while a second key pair with it is a duplicate.
std::array<TRVBuffer, FileDBKeyPairTable::UNIQUE> FileDBKeyPairTable::uniqueKeys(const Fields& fields)
{
    return {fields.label, fields.subjectPublicKeyInfoKey};
}

std::array<TRVBuffer, FileDBKeyPairTable::MULTI> FileDBKeyPairTable::multiKeys(const Fields&)
{
    return {};
}

// No number follows the label in this slot, unlike the key table's: the public key comes at once.
void FileDBKeyPairTable::slotKeys(FileDBBuffer& slot, FileDBSlotKeys<UNIQUE, MULTI>& keys)
{
    keys.unique[0] = commonKeys(slot, keys);
    keys.unique[1] = keyAt(slot);
}

// Selectors other than the label's are taken as the public key.
TRVBuffer FileDBKeyPairTable::uniqueKeyOf(unsigned selector, const asn_object& key,
                                          FileDBDigest& digests)
{
    if (selector == TRVDBManager::KEY_PAIR_LABEL)
        return labelOf(key);
    return digest(TRVDBUtility::downcastSubjectPublicKeyInfo(key), digests);
}

// This table fills no multi key, so there is nothing to compute and the buffer is empty.
TRVBuffer FileDBKeyPairTable::multiKeyOf(unsigned, const asn_object&, FileDBDigest&)
{
    return TRVBuffer();
}

void FileDBKeyPairTable::checkMultiKey(unsigned, const asn_object&) {}

const char FileDBCRLTable::SOURCE[] = "dbfile/src/filedbcrlstorage";
const char FileDBCRLTable::NAME[] = "FileDBCRLStorage";
const unsigned char FileDBCRLTable::TYPE[8] = {'X', '5', '0', '9', 'C', 'R', 'L', 0};
// In the order of uniqueKeys: label, signature, unsigned CRL.
const int FileDBCRLTable::DUPLICATE_CODES[UNIQUE] = {TRVDB_ERR_DUP_UNIQUE_KEY_LABEL, TRVDB_ERR_DUP_UNIQUE_KEY_SIGNATURE,
                                                     TRVDB_ERR_DUP_UNIQUE_KEY_UNSIGNED_CRL};

FileDBCRLTable::Fields FileDBCRLTable::fieldsOf(FileDBDigest& digest, const Record& record)
{
    return Fields(digest.factory(), record, 1);
}

std::array<TRVBuffer, FileDBCRLTable::UNIQUE> FileDBCRLTable::uniqueKeys(const Fields& fields)
{
    return {fields.label, fields.signatureKey, fields.unsignedCRLKey};
}

// The issuer is a multi key because one issuer can have many CRLs.
std::array<TRVBuffer, FileDBCRLTable::MULTI> FileDBCRLTable::multiKeys(const Fields& fields)
{
    return {fields.issuerNameKey};
}

// Here the stored order and the index order agree, with the issuer name last.
void FileDBCRLTable::slotKeys(FileDBBuffer& slot, FileDBSlotKeys<UNIQUE, MULTI>& keys)
{
    keys.unique[0] = commonKeys(slot, keys);
    keys.unique[1] = keyAt(slot);
    keys.unique[2] = keyAt(slot);
    keys.multi[0] = keyAt(slot);
}

// Selectors other than the label's and the signature's are taken as the unsigned CRL.
TRVBuffer FileDBCRLTable::uniqueKeyOf(unsigned selector, const asn_object& key, FileDBDigest& digests)
{
    switch (selector) {
    case TRVDBManager::CRL_LABEL:
        return labelOf(key);
    case TRVDBManager::CRL_SIGNATURE:
        return digest(TRVDBUtility::downcastBitString(key), digests);
    default:
        return digest(TRVDBUtility::downcastTBSCertList(key), digests);
    }
}

// The issuer name is the one multi key, so the selector is ignored.
TRVBuffer FileDBCRLTable::multiKeyOf(unsigned, const asn_object& key, FileDBDigest& digests)
{
    return digest(TRVDBUtility::downcastX500name(key), digests);
}

void FileDBCRLTable::checkMultiKey(unsigned, const asn_object& key)
{
    TRVDBUtility::downcastX500name(key);
}
