// The SlotManager operations that change the token: certificates stored
// under the uniqueness rules, keys, certificates and pairs updated and
// deleted, and RSA key pairs generated.  Each needs a logged-in user and
// runs under the slot mutex.
#include "slotmanager.h"

#include "issuerandserialnumber.h"
#include "pkcs11client.h"
#include "trvasnutility.h"
#include "trverrorcodes.h"
#include "trvkryalgorithmfactory.h"
#include "trvkryutility.h"
#include "trvpkcs11asnkeyrecord.h"
#include "trvpkcs11exception.h"
#include "trvsubjectpublickeyinfo.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

#include <memory>

namespace {

const char kUnit[] = "pkcs11/src/slotmanagerchanges";
const unsigned char kTrue = 1;
const unsigned char kFalse = 0;

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "SlotManager::" name)

// Being noreturn, it lets the unsupported operations with a return type end without a return
// statement.
[[noreturn]] void raise(int line, int code, const char* message = "")
{
    throw TRVPKCS11Exception(kUnit, line, code, message);
}

// The UTF-8 text of an item's label, as the token keeps it in CKA_LABEL.
template <class Item>
TRVBuffer labelText(SlotManager& slot, const Item& item)
{
    asn_UTF8String label;
    TRVBuffer text;
    // Items are looked up by this converted text, so storing and searching have to convert a label
    // the same way.
    slot.convertLabel(text, item.getLabel(label));
    return text;
}

// The SHA-1 of the certificate's RSA modulus without leading zero bytes:
// what key-pair generation gives both keys of the pair as CKA_ID.
TRVBuffer certificateId(const x509_certificate& certificate)
{
    const TRVSubjectPublicKeyInfo key(certificate.tbsCertificate.subjectPublicKeyInfo);
    // DER puts a zero byte before a modulus whose top bit is set: 1024 bits take 129 bytes there
    // and 128 without it. If that byte were hashed too, the result would not match the CKA_ID
    // computed from the token's CKA_MODULUS.
    return TRVKRYUtility::digestData_SHA1(key.getModulus(true).get(), nullptr);
}

// The object id of a token key's record; an empty one would select any
// object made without an identifier.
TRVBuffer tokenKeyId(const TRVKRYKey& key)
{
    const TRVBuffer id = TRVPKCS11ASNKeyRecord(key.getKeyBlob()).getObjectId();
    if (id.getLength() == 0)
        raise(__LINE__, TRVPKCS11_ERR_INVALID_OBJECTID, "Key Id was not found.  Token may have been removed.");
    return id;
}

} // namespace

// Throws unless the user is logged in; what completes the message, as in "Login is required to
// insert items". The check opens the session if need be, so code after it can use
// m_impl->sessionHandle directly.
void SlotManager::requireLoginTo(const char* what)
{
    if (!isLogInRequired())
        return;
    TRVString message("Login is required to ");
    message += what;
    throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_LOGIN_REQUIRED, message);
}

// Needs an open session, which the callers have from requireLoginTo.
void SlotManager::destroy(CK_OBJECT_HANDLE object)
{
    m_impl->client->destroyObject(m_impl->sessionHandle, object);
}

// Destroys a matching certificate with the private key of its CKA_ID,
// certificate first; nothing without the key.
bool SlotManager::destroyPair(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key)
{
    TRVBuffer value;
    TRVBuffer label;
    CK_OBJECT_HANDLE privateKey = 0;
    // Finds both objects before either is destroyed, so a certificate without its key is left
    // untouched.
    if (!findPairKey(certificate, kind, key, value, label, privateKey))
        return false;
    destroy(certificate);
    destroy(privateKey);
    return true;
}

// Checks the login first and returns a finished list of handles, so the callers can destroy
// objects while they walk through it.
PKCS11HandleList SlotManager::certificatesToDelete()
{
    requireLoginTo("delete items");
    PKCS11HandleList handles;
    findAllItems(CKO_CERTIFICATE, handles);
    return handles;
}

bool SlotManager::insertItem(const TRVKeyItem&)
{
    SCOPE("insertItem(TRVKeyItem)");
    raise(__LINE__, TRV_ERR_NOT_SUPPORTED, "Insert Key is not supported.");
}

bool SlotManager::insertItem(const TRVCertItem& item)
{
    SCOPE("insertItem(TRVCertItem)");
    // Held from the uniqueness check to the creation; otherwise another thread could store a
    // clashing certificate between the two.
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("insert items");
    // The result needs no test, because a clash is reported as an exception.
    isUnique(item);
    return makeCertItem(item, nullptr);
}

bool SlotManager::insertItem(const TRVKeyCertItem&)
{
    SCOPE("insertItem(TRVKeyCertItem)");
    raise(__LINE__, TRV_ERR_NOT_SUPPORTED, "Insert KeyCert is not supported.");
}

// Compares the item with the certificates on the token and throws at the first clash; it returns
// true or not at all. The order of the tests decides the error code: storing the same certificate
// again under its old label reports the label, under a new label the signature.
bool SlotManager::isUnique(const TRVCertItem& item)
{
    SCOPE("isUnique()");
    TRVMutexLocker lock(&m_impl->mutex);
    x509_certificate wanted;
    item.getCertificate(wanted);
    asn_UTF8String label;
    item.getLabel(label);
    IssuerAndSerialNumber issuerAndSerial;
    TRVASNUtility::getIssuerAndSerialNumber(wanted.tbsCertificate.issuer, wanted.tbsCertificate.serialNumber,
                                            issuerAndSerial);
    PKCS11HandleList handles;
    findAllItems(CKO_CERTIFICATE, handles);
    for (const CK_OBJECT_HANDLE handle : handles) {
        TRVBuffer id;
        TRVBuffer value;
        TRVBuffer storedLabel;
        // A certificate that getCert does not deliver is passed over and cannot clash.
        if (!getCert(handle, MATCH_ANY, label, id, value, storedLabel))
            continue;
        x509_certificate stored;
        // The stored value is decoded once, and the three comparisons below the label work on the
        // result.
        TRVASNUtility::setDEREncoding(value.get(), stored);
        if (compareLabels(storedLabel, label))
            raise(__LINE__, TRVPKCS11_ERR_DUP_UNIQUE_INDEX_LABEL);
        if (compareSignature(stored, wanted.signature))
            raise(__LINE__, TRVPKCS11_ERR_DUP_UNIQUE_INDEX_SIGNATURE);
        if (compareUnsignedCertificate(stored, wanted.tbsCertificate))
            raise(__LINE__, TRVPKCS11_ERR_DUP_UNIQUE_INDEX_UNSIGNED_CERTIFICATE);
        if (compareIssuerAndSerialNumber(stored, issuerAndSerial))
            raise(__LINE__, TRVPKCS11_ERR_DUP_UNIQUE_INDEX_ISSUER_AND_SERIAL_NUMBER);
    }
    return true;
}

// Creates the certificate object without looking for duplicates, which is left to the caller. It
// needs an open session and reports failure by exception. When id is not null, it receives the
// CKA_ID of the new object.
bool SlotManager::makeCertItem(const TRVCertItem& item, TRVBuffer* id)
{
    SCOPE("makeCertItem(item, id)");
    x509_certificate certificate;
    item.getCertificate(certificate);
    const TRVBuffer certificateIdentifier = certificateId(certificate);
    PKCS11AttributeTemplate attributes;
    attributes.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_CERTIFICATE));
    // Without this the object would disappear with the session.
    attributes.addAttribute(CKA_TOKEN, kTrue);
    // A certificate can be read without a login, unlike the private key that belongs to it.
    attributes.addAttribute(CKA_PRIVATE, kFalse);
    attributes.addAttribute(CKA_MODIFIABLE, kTrue);
    attributes.addAttribute(CKA_LABEL, labelText(*this, item));
    attributes.addAttribute(CKA_CERTIFICATE_TYPE, static_cast<CK_ULONG>(CKC_X_509));
    attributes.addAttribute(CKA_SUBJECT, TRVASNUtility::getDEREncoding(certificate.tbsCertificate.subject));
    // The same value that key generation gives the pair, so the certificate can be matched with
    // its private key.
    attributes.addAttribute(CKA_ID, certificateIdentifier);
    attributes.addAttribute(CKA_ISSUER, TRVASNUtility::getDEREncoding(certificate.tbsCertificate.issuer));
    // PKCS#11 wants the serial number as a DER INTEGER, with tag and length, and not as bare
    // bytes.
    attributes.addAttribute(CKA_SERIAL_NUMBER,
                            TRVASNUtility::getDEREncoding(certificate.tbsCertificate.serialNumber));
    attributes.addAttribute(CKA_VALUE, item.getCertificateDER());
    TRVMutexLocker lock(&m_impl->mutex);
    CK_OBJECT_HANDLE created = 0;
    m_impl->client->createObject(m_impl->sessionHandle, attributes, created);
    // Set after the creation, so a caller does not get the id of a certificate that was not
    // stored.
    if (id != nullptr)
        *id = certificateIdentifier;
    return true;
}

// Changes nothing but the label of a key. The old label and the key type select the object; false
// means either that no such key exists or that the label would stay the same.
bool SlotManager::updateItem(const TRVKeyItem& oldItem, const TRVKeyItem& newItem)
{
    SCOPE("updateItem(TRVKeyItem)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("update items");
    const TRVKRYKey::Type type = oldItem.getKey().getType();
    // A public key cannot be turned into a private one by an update, so differing types are a
    // caller error and not a missing item.
    if (type != newItem.getKey().getType())
        raise(__LINE__, TRV_ERR_INVALID_ARGUMENT, "The old and new key types must be the same");
    CK_OBJECT_HANDLE object = 0;
    TRVBuffer id;
    if (!findItem(objectClassOf(type), MATCH_LABEL, labelText(*this, oldItem), object, id))
        return false;
    if (oldItem.getLabel() == newItem.getLabel())
        return false;
    PKCS11AttributeTemplate change;
    change.addAttribute(CKA_LABEL, labelText(*this, newItem));
    m_impl->client->setAttributeValue(m_impl->sessionHandle, object, change);
    return true;
}

// The new certificate is stored before the old one goes, so a failure in
// between leaves both rather than neither.
bool SlotManager::updateItem(const TRVCertItem& oldItem, const TRVCertItem& newItem)
{
    SCOPE("updateItem(TRVCertItem)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("update items");
    CK_OBJECT_HANDLE certificate = 0;
    TRVBuffer id;
    if (!findItem(CKO_CERTIFICATE, MATCH_LABEL, labelText(*this, oldItem), certificate, id))
        return false;
    // isUnique is not run: the old certificate is still on the token, and an update that keeps the
    // label would clash with it.
    makeCertItem(newItem, nullptr);
    destroy(certificate);
    return true;
}

// Replaces the certificate of a pair and keeps its private key. Both are looked up by the object
// id in the old key's record, and if one is missing nothing is changed.
bool SlotManager::updateItem(const TRVKeyCertItem& oldItem, const TRVKeyCertItem& newItem)
{
    SCOPE("updateItem(TRVKeyCertItem)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("update items");
    const TRVBuffer pairId = TRVPKCS11ASNKeyRecord(oldItem.getKey().getKeyBlob()).getObjectId();
    CK_OBJECT_HANDLE certificate = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    TRVBuffer id;
    if (!findItem(CKO_CERTIFICATE, MATCH_ID, pairId, certificate, id) ||
        !findItem(CKO_PRIVATE_KEY, MATCH_ID, pairId, privateKey, id))
        return false;
    TRVBuffer newId;
    // Comes first among the changes, so a failure to store leaves the old certificate and key as
    // they were.
    makeCertItem(newItem.getCertItem(), &newId);
    destroy(certificate);
    PKCS11AttributeTemplate change;
    // The id follows the new certificate's modulus. The private key has to take it over, or the
    // two would no longer be found as a pair; for a renewed certificate with the same modulus the
    // value does not change.
    change.addAttribute(CKA_ID, newId);
    if (oldItem.getLabel() != newItem.getLabel())
        change.addAttribute(CKA_LABEL, labelText(*this, newItem));
    // Id and label go out in one call, and the label is part of it only if it differs.
    m_impl->client->setAttributeValue(m_impl->sessionHandle, privateKey, change);
    return true;
}

bool SlotManager::deleteItem(const TRVKeyItem& item)
{
    SCOPE("deleteItem(TRVKeyItem)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("delete items");
    const TRVKRYKey key = item.getKey();
    // A key in another format than PKCS11 carries its own value, so the blob itself is what to
    // look for.
    MatchKind kind = MATCH_VALUE;
    TRVBuffer value = key.getKeyBlob();
    // In this format the blob is a record with a token label and an object id. The label is
    // compared first, because the same id may also exist on another token.
    if (key.getFormat() == TRVKRYKey::FORMAT_PKCS11) {
        if (TRVPKCS11ASNKeyRecord(key.getKeyBlob()).getTokenLabel().compare(getLabel()) != 0)
            raise(__LINE__, TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH, "Token Label invalid.  Token may have been removed.");
        kind = MATCH_ID;
        value = tokenKeyId(key);
    }
    CK_OBJECT_HANDLE object = 0;
    TRVBuffer id;
    // The class limits the match to one half of a pair: deleting the public key leaves the private
    // key with the same CKA_ID alone.
    if (!findItem(objectClassOf(key.getType()), kind, value, object, id))
        return false;
    destroy(object);
    return true;
}

// Deletes by label; the certificate's content is not compared. False means that no certificate has
// that label.
bool SlotManager::deleteItem(const TRVCertItem& item)
{
    SCOPE("deleteItem(TRVCertItem)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("delete items");
    CK_OBJECT_HANDLE certificate = 0;
    TRVBuffer id;
    if (!findItem(CKO_CERTIFICATE, MATCH_LABEL, labelText(*this, item), certificate, id))
        return false;
    destroy(certificate);
    return true;
}

bool SlotManager::deleteItem(const TRVKeyCertItem& item)
{
    SCOPE("deleteItem(TRVKeyCertItem)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("delete items");
    const TRVKRYKey key = item.getKey();
    // Called for its check alone: a record without an object id throws here, before anything is
    // looked up.
    if (key.getFormat() == TRVKRYKey::FORMAT_PKCS11)
        tokenKeyId(key);
    CK_OBJECT_HANDLE certificate = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    TRVBuffer id;
    TRVBuffer keyId;
    // The order matters: the first search finds the certificate by its DER value and fills id with
    // its CKA_ID, which the second needs to find the private key. If one of them fails, nothing
    // has been deleted.
    if (!findItem(CKO_CERTIFICATE, MATCH_VALUE, item.getCertificateDER(), certificate, id) ||
        !findItem(CKO_PRIVATE_KEY, MATCH_ID, id, privateKey, keyId))
        return false;
    destroy(certificate);
    destroy(privateKey);
    return true;
}

// The public key of the label when there is one, else the private key.
bool SlotManager::deleteItem(KeyUniqueIndex, const asn_object& key)
{
    SCOPE("deleteItem(KeyUniqueIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("delete items");
    TRVBuffer text;
    convertLabel(text, key);
    CK_OBJECT_HANDLE object = 0;
    TRVBuffer id;
    // The private key is searched only when no public key has the label. One call deletes one
    // object, so for a pair sharing a label the first call takes the public key and the second the
    // private one.
    if (!findItem(CKO_PUBLIC_KEY, MATCH_LABEL, text, object, id) &&
        !findItem(CKO_PRIVATE_KEY, MATCH_LABEL, text, object, id))
        return false;
    destroy(object);
    return true;
}

bool SlotManager::deleteItem(CertUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteItem(CertUniqueIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    const MatchKind kind = certMatchKind(index, true);
    const PKCS11HandleList handles = certificatesToDelete();
    // Stops at the first match, since a unique index stands for one certificate at most.
    for (const CK_OBJECT_HANDLE handle : handles) {
        if (findCert(handle, kind, key)) {
            destroy(handle);
            return true;
        }
    }
    return false;
}

bool SlotManager::deleteItem(KeyCertUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteItem(KeyCertUniqueIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    const MatchKind kind = certMatchKind(index, true);
    const PKCS11HandleList handles = certificatesToDelete();
    for (const CK_OBJECT_HANDLE handle : handles)
        if (destroyPair(handle, kind, key))
            return true;
    return false;
}

// Ignores both arguments and destroys the private and public keys on the token. The result is 0
// and the number of objects: 3 private and 2 public keys give (0, 5).
std::pair<int32_t, int32_t> SlotManager::deleteItems(KeyMultiIndex, const asn_object&)
{
    SCOPE("deleteItems(KeyMultiIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLoginTo("delete items");
    PKCS11HandleList handles;
    findAllItems(CKO_PRIVATE_KEY, handles);
    // Adds to the handles of the private keys already in the list.
    findAllItems(CKO_PUBLIC_KEY, handles);
    for (const CK_OBJECT_HANDLE handle : handles)
        destroy(handle);
    return std::make_pair(0, static_cast<int32_t>(handles.size()));
}

// Every certificate for CERT_ALL (or an index it does not know), without
// reading them; else those the index selects.
std::pair<int32_t, int32_t> SlotManager::deleteItems(CertMultiIndex index, const asn_object& key)
{
    SCOPE("deleteItems(CertMultiIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    const MatchKind kind = certMatchKind(index, false);
    const PKCS11HandleList handles = certificatesToDelete();
    int32_t destroyed = 0;
    for (const CK_OBJECT_HANDLE handle : handles) {
        // MATCH_ANY is tested first, so findCert does not read a certificate that is to go anyway.
        if (kind == MATCH_ANY || findCert(handle, kind, key)) {
            destroy(handle);
            ++destroyed;
        }
    }
    return std::make_pair(0, destroyed);
}

// Certificates without a private key of their CKA_ID (an empty one among
// them) stay.
std::pair<int32_t, int32_t> SlotManager::deleteItems(KeyCertMultiIndex index, const asn_object& key)
{
    SCOPE("deleteItems(KeyCertMultiIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    const MatchKind kind = certMatchKind(index, false);
    const PKCS11HandleList handles = certificatesToDelete();
    int32_t destroyed = 0;
    for (const CK_OBJECT_HANDLE handle : handles)
        destroyed += destroyPair(handle, kind, key) ? 1 : 0;
    return std::make_pair(0, destroyed);
}

// Has the token make the pair and returns an item for the private key, which the caller owns. The
// public key stays on the token, where it can be found by the CKA_ID the two share.
TRVKeyItem* SlotManager::generateRSAKeyPair(unsigned int modulusBits)
{
    SCOPE("generateRSAKeyPair()");
    TRVMutexLocker lock(&m_impl->mutex);
    // Checked before the factory is made, so a missing login is reported under its own error code
    // and not as a failed generation.
    requireLoginTo("create keys");
    const std::unique_ptr<TRVKRYAlgorithmFactory> factory(getTRVKRYAlgorithmFactory());
    // Declared after the factory and therefore destroyed before it.
    const std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory->make_RSA_PublicKeyGenAlgorithm(modulusBits));
    const TRVKRYKeyPair pair = generator->generateKeyPair();
    return makeKeyItem(pair.getPrivateKey());
}

TRVKeyItem* SlotManager::generateDSAKeyPair(unsigned int)
{
    SCOPE("generateDSAKeyPair()");
    raise(__LINE__, TRV_ERR_NOT_SUPPORTED, "generateDSAKeyPair is not supported.");
}
