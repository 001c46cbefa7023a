// The lookups of SlotManager: token objects found by attribute and turned
// into the core's items.
#include "slotmanager.h"

#include "issuerandserialnumber.h"
#include "pkcs11client.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvdbutility.h"
#include "trverrorcodes.h"
#include "trvpkcs11asnkeyrecord.h"
#include "trvpkcs11exception.h"
#include "trvsubjectpublickeyinfo.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

#include <memory>

namespace {

const char kUnit[] = "pkcs11/src/slotmanagerlookup";
const unsigned char kTrue = 1;

// The macro declares a local named scope, so a block can use it once, and __LINE__ is that of the
// method using it. The name must be a string literal, because it is joined at compile time:
// SCOPE("findItem()") traces as "SlotManager::findItem()".
#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "SlotManager::" name)

void traceMissing(unsigned int line, const char* message)
{
    // Without a default trace the message is dropped; a missing attribute is not an error at this
    // level.
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kUnit, line, TRVTRACE_PKCS11, TRVTRACE_MESSAGE, message);
}

// The attribute's value, empty when the token did not give it (traced).
TRVBuffer valueOf(const PKCS11AttributeTemplate& result, CK_ATTRIBUTE_TYPE type, const char* missing,
                  bool* present = nullptr)
{
    TRVBuffer value;
    const bool found = result.getAttribute(type, value);
    if (!found)
        traceMissing(__LINE__, missing);
    // The flag tells a missing attribute from one that is present but empty, which the returned
    // buffer alone cannot show. getCert depends on it to reject a certificate object.
    if (present != nullptr)
        *present = found;
    return value;
}

// An item label holds the token's label bytes as they are, UTF-8 or not.
const asn_UTF8String& itemLabel(asn_UTF8String& label, const TRVBuffer& bytes)
{
    // The reference returned is the caller's own object, so that object has to outlive the item's
    // construction.
    label.set_value(bytes.getValue(), bytes.getLength());
    return label;
}

// The known flag says whether the token gave the class at all. Certificates, data objects and the
// like fall through to TYPE_NONE, as does a missing class.
TRVKRYKey::Type keyType(bool known, CK_ULONG objectClass)
{
    if (known && objectClass == CKO_PRIVATE_KEY)
        return TRVKRYKey::TYPE_PRIVATE;
    if (known && objectClass == CKO_PUBLIC_KEY)
        return TRVKRYKey::TYPE_PUBLIC;
    if (known && objectClass == CKO_SECRET_KEY)
        return TRVKRYKey::TYPE_SECRET;
    return TRVKRYKey::TYPE_NONE;
}

// The known flag matters here because CKK_RSA is 0, the same value the caller's variable starts
// with. Without it, a key whose type the token did not give would pass for an RSA key.
TRVKRYKey::Algorithm keyAlgorithm(bool known, CK_ULONG type)
{
    if (known && type == CKK_RSA)
        return TRVKRYKey::ALGORITHM_RSA;
    if (known && type == CKK_DSA)
        return TRVKRYKey::ALGORITHM_DSA;
    return TRVKRYKey::ALGORITHM_NONE;
}

// The line is a parameter so that the exception reports the place of the check and not this
// helper.
[[noreturn]] void raiseLoginRequired(unsigned int line)
{
    throw TRVPKCS11Exception(kUnit, line, TRVPKCS11_ERR_LOGIN_REQUIRED, "Login is required to access private keys");
}

} // namespace

// This uses the session handle as it stands and opens nothing, so a caller needs an open session
// before it comes here.
void SlotManager::readAttributes(CK_OBJECT_HANDLE object, const PKCS11AttributeTemplate& request,
                                 PKCS11AttributeTemplate& result)
{
    m_impl->client->getAttributeValue(m_impl->sessionHandle, object, request, result);
}

// This is the reverse of keyType. A type outside the three goes to the vendor class, so a search
// for such a key does not run among the private, public or secret keys.
CK_OBJECT_CLASS SlotManager::objectClassOf(TRVKRYKey::Type type)
{
    switch (type) {
    case TRVKRYKey::TYPE_PRIVATE:
        return CKO_PRIVATE_KEY;
    case TRVKRYKey::TYPE_PUBLIC:
        return CKO_PUBLIC_KEY;
    case TRVKRYKey::TYPE_SECRET:
        return CKO_SECRET_KEY;
    default:
        return CKO_VENDOR_DEFINED;
    }
}

// For operations that cannot do without private keys; it throws before any search is made. The key
// lookups that can also yield public keys check for themselves, after searching.
void SlotManager::requireLogin()
{
    if (isLogInRequired())
        raiseLoginRequired(__LINE__);
}

// Adds the handles of the class to the list and reports whether the list now holds anything. The
// answer covers the whole list: when a caller passes a list that already has two private keys, a
// search for public keys that finds none still returns true. Take the result from the first search
// if it has to speak for one class.
bool SlotManager::findAllItems(CK_OBJECT_CLASS objectClass, PKCS11HandleList& handles)
{
    SCOPE("findAllItems()");
    // Callers such as findItem already hold this mutex, so it has to be one that its owning thread
    // can lock again.
    TRVMutexLocker lock(&m_impl->mutex);
    PKCS11AttributeTemplate search;
    search.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(objectClass));
    // CKA_TOKEN keeps session objects, which vanish with the session, out of the result.
    search.addAttribute(CKA_TOKEN, kTrue);
    if (objectClass == CKO_PRIVATE_KEY)
        search.addAttribute(CKA_PRIVATE, kTrue);
    m_impl->client->findObjects(m_impl->sessionHandle, search, handles);
    return !handles.empty();
}

// Finds the first object of the class whose identifier, label or value equals the given bytes, by
// listing all handles and reading each one. On success handle and id are set. On failure handle is
// 0, which PKCS #11 reserves as the invalid handle, and id keeps what the caller had in it.
bool SlotManager::findItem(CK_OBJECT_CLASS objectClass, MatchKind kind, const TRVBuffer& value,
                           CK_OBJECT_HANDLE& handle, TRVBuffer& id)
{
    SCOPE("findItem()");
    TRVMutexLocker lock(&m_impl->mutex);
    handle = 0;
    // Objects made without an identifier have an empty CKA_ID, so an empty
    // one would tie a certificate to an unrelated key.
    if (kind == MATCH_ID && value.getLength() == 0)
        return false;
    PKCS11HandleList handles;
    findAllItems(objectClass, handles);
    // The identifier is requested whatever is compared, since it is returned along with the
    // handle. The value is read only when it is the thing compared.
    PKCS11AttributeTemplate request;
    request.addAttribute(CKA_ID);
    request.addAttribute(CKA_LABEL);
    if (kind == MATCH_VALUE)
        request.addAttribute(CKA_VALUE);
    // Any kind other than MATCH_ID and MATCH_LABEL compares CKA_VALUE, but the value is requested
    // only for MATCH_VALUE. Another kind passed here would compare an attribute that was never
    // read.
    const CK_ATTRIBUTE_TYPE compared = kind == MATCH_ID ? CKA_ID : kind == MATCH_LABEL ? CKA_LABEL : CKA_VALUE;
    for (const CK_OBJECT_HANDLE candidate : handles) {
        PKCS11AttributeTemplate result;
        readAttributes(candidate, request, result);
        TRVBuffer found;
        result.getAttribute(compared, found);
        // The first match ends the search, so among objects sharing a label or identifier the
        // token's order decides.
        if (found.compare(value) == 0) {
            handle = candidate;
            result.getAttribute(CKA_ID, id);
            return true;
        }
    }
    return false;
}

// Reads one certificate object and tests it against the key. The three outputs are written only on
// a match, so callers must not use them after false. A missing label or value rules the object
// out, while a missing CKA_ID is only traced: the certificate can still be returned alone, but
// findItem refuses the empty identifier and it never forms a pair.
bool SlotManager::getCert(CK_OBJECT_HANDLE object, MatchKind kind, const asn_object& key, TRVBuffer& id,
                          TRVBuffer& value, TRVBuffer& label)
{
    SCOPE("getCert()");
    PKCS11AttributeTemplate request;
    request.addAttribute(CKA_ID);
    request.addAttribute(CKA_LABEL);
    request.addAttribute(CKA_VALUE);
    PKCS11AttributeTemplate result;
    readAttributes(object, request, result);
    bool hasLabel = false;
    bool hasValue = false;
    const TRVBuffer certId = valueOf(result, CKA_ID, "CKA_ID missing on Cert Object");
    const TRVBuffer certLabel = valueOf(result, CKA_LABEL, "CKA_LABEL missing on Cert Object", &hasLabel);
    if (!hasLabel)
        return false;
    const TRVBuffer certValue = valueOf(result, CKA_VALUE, "CKA_VALUE missing on Cert Object", &hasValue);
    if (!hasValue)
        return false;
    x509_certificate certificate;
    TRVASNUtility::setDEREncoding(certValue.get(), certificate);
    // The label belongs to the token object and not to the certificate, so it is compared here;
    // the other kinds look inside the decoded certificate. MATCH_ANY leaves the key unread, which
    // is why callers may pass an empty one with it.
    const bool matched = kind == MATCH_ANY || (kind == MATCH_LABEL ? compareLabels(certLabel, key)
                                                                   : matchesCertificate(kind, certificate, key));
    if (matched) {
        id = certId;
        value = certValue;
        label = certLabel;
    }
    return matched;
}

// The index matchers by match kind, called through the virtual table so
// that a derived store can replace them.
bool SlotManager::matchesCertificate(MatchKind kind, const x509_certificate& certificate, const asn_object& key)
{
    typedef bool (SlotManager::*Matcher)(const x509_certificate&, const asn_object&);
    static const struct {
        MatchKind kind;
        Matcher matcher;
    } kMatchers[] = {
        {MATCH_SIGNATURE, &SlotManager::compareSignature},
        {MATCH_ISSUER_AND_SERIAL_NUMBER, &SlotManager::compareIssuerAndSerialNumber},
        {MATCH_UNSIGNED_CERTIFICATE, &SlotManager::compareUnsignedCertificate},
        {MATCH_SUBJECT_NAME, &SlotManager::compareSubjectName},
        {MATCH_SUBJECT_PUBLIC_KEY_INFO, &SlotManager::compareSubjectPublicKeyInfo},
    };
    // A kind without an entry matches nothing. That is how the zero kind from certMatchKind for an
    // unknown unique index ends up selecting no certificate.
    for (const auto& entry : kMatchers)
        if (entry.kind == kind)
            return (this->*entry.matcher)(certificate, key);
    return false;
}

bool SlotManager::findCert(CK_OBJECT_HANDLE object, MatchKind kind, const asn_object& key)
{
    SCOPE("findCert()");
    TRVBuffer id;
    TRVBuffer value;
    TRVBuffer label;
    return getCert(object, kind, key, id, value, label);
}

// Turns a label given as a search key into UTF-8 bytes, the form in which it is compared with the
// token's CKA_LABEL. A conversion error is thrown with the code that the ASN.1 library returned.
void SlotManager::convertLabel(TRVBuffer& out, const asn_object& label)
{
    SCOPE("convertLabel()");
    const asn_UTF8String& text = TRVDBUtility::downcastUTF8String(label);
    buffer_t bytes(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    if (const int rc = text.get_value_UTF8(bytes))
        throw TRVASNException(kUnit, __LINE__, rc, "");
    out = TRVBuffer(r_buffer_t(bytes.data, bytes.length));
}

// Builds the item in one of two forms. A public key carries its own material as a DER
// SubjectPublicKeyInfo. Any other key carries only a record of the slot's label and the object's
// CKA_ID, by which makeKeyItem(key) finds it again on the token. The caller owns the item.
TRVKeyItem* SlotManager::makeKeyItem(CK_OBJECT_HANDLE object)
{
    SCOPE("makeKeyItem(handle)");
    PKCS11AttributeTemplate request;
    request.addAttribute(CKA_CLASS);
    request.addAttribute(CKA_KEY_TYPE);
    request.addAttribute(CKA_LABEL);
    request.addAttribute(CKA_ID);
    PKCS11AttributeTemplate result;
    readAttributes(object, request, result);
    CK_ULONG objectClass = 0;
    CK_ULONG type = 0;
    // Both variables start at 0 and these flags say whether the token replaced it, so the flags
    // have to go with the values into keyType and keyAlgorithm.
    const bool hasClass = result.getAttribute(CKA_CLASS, objectClass);
    const bool hasType = result.getAttribute(CKA_KEY_TYPE, type);
    const TRVBuffer label = valueOf(result, CKA_LABEL, "CKA_LABEL missing on Key Object");
    const TRVBuffer id = valueOf(result, CKA_ID, "CKA_ID missing on Key Object");

    TRVKRYKey key;
    key.setType(keyType(hasClass, objectClass));
    key.setAlgorithm(keyAlgorithm(hasType, type));
    // The modulus and exponent are read in a second request, because only now is it known that the
    // object is a public key.
    if (key.getType() == TRVKRYKey::TYPE_PUBLIC) {
        PKCS11AttributeTemplate numbersRequest;
        numbersRequest.addAttribute(CKA_MODULUS);
        numbersRequest.addAttribute(CKA_PUBLIC_EXPONENT);
        PKCS11AttributeTemplate numbers;
        readAttributes(object, numbersRequest, numbers);
        TRVSubjectPublicKeyInfo info;
        info.setModulus(valueOf(numbers, CKA_MODULUS, "CKA_MODULUS missing on Public Key Object"));
        info.setPublicExponent(
            valueOf(numbers, CKA_PUBLIC_EXPONENT, "CKA_PUBLIC_EXPONENT missing on Public Key Object"));
        if (key.getAlgorithm() == TRVKRYKey::ALGORITHM_RSA)
            info.setAlgorithm(TRVASNOID::VALUE_RSA, 7);
        else if (key.getAlgorithm() == TRVKRYKey::ALGORITHM_DSA)
            info.setAlgorithm(TRVASNOID::VALUE_DSA, 6);
        key.setFormat(TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER);
        key.setKeyBlob(info.getDER());
    } else {
        // The record takes the slot's label from getLabel(), not the key object's CKA_LABEL; that
        // one becomes the label of the item below.
        const TRVPKCS11ASNKeyRecord record(getLabel(), id);
        key.setFormat(TRVKRYKey::FORMAT_PKCS11);
        key.setKeyBlob(record.getBuffer());
    }
    asn_UTF8String text;
    return new TRVKeyItem(key, itemLabel(text, label));
}

// Finds the token object that a key refers to and makes a fresh item from it. The key blob has to
// be a record of the kind makeKeyItem(handle) writes for keys that are not public. The result is
// null when no object of the key's class has the recorded identifier, or when that identifier is
// empty.
TRVKeyItem* SlotManager::makeKeyItem(const TRVKRYKey& key)
{
    SCOPE("makeKeyItem(key)");
    const TRVPKCS11ASNKeyRecord record(key.getKeyBlob());
    CK_OBJECT_HANDLE handle = 0;
    TRVBuffer id;
    if (!findItem(objectClassOf(key.getType()), MATCH_ID, record.getObjectId(), handle, id))
        return nullptr;
    return makeKeyItem(handle);
}

TRVCertItem* SlotManager::makeCertItem(const TRVBuffer& value, const TRVBuffer& label)
{
    SCOPE("makeCertItem(value, label)");
    asn_UTF8String text;
    return new TRVCertItem(value, itemLabel(text, label));
}

// Unlike getCert, this does not reject an object that lacks its label or value: the gap is traced
// and the item gets an empty buffer in its place.
TRVCertItem* SlotManager::makeCertItem(CK_OBJECT_HANDLE object)
{
    SCOPE("makeCertItem(handle)");
    PKCS11AttributeTemplate request;
    request.addAttribute(CKA_VALUE);
    request.addAttribute(CKA_LABEL);
    PKCS11AttributeTemplate result;
    readAttributes(object, request, result);
    const TRVBuffer value = valueOf(result, CKA_VALUE, "CKA_VALUE missing on Cert Object");
    const TRVBuffer label = valueOf(result, CKA_LABEL, "CKA_LABEL missing on Cert Object");
    return makeCertItem(value, label);
}

// Unique indexes name one certificate by label, signature, TBSCertificate or
// issuer and serial number; any other value names none.  Multi indexes
// select by subject or public key, any other value all certificates.
SlotManager::MatchKind SlotManager::certMatchKind(unsigned char index, bool unique) const
{
    // The position in each array is the index value, so reordering entries changes what an index
    // searches by. Index 1 is MATCH_SIGNATURE when unique and MATCH_SUBJECT_NAME when multi.
    static const MatchKind kUnique[] = {MATCH_LABEL, MATCH_SIGNATURE, MATCH_UNSIGNED_CERTIFICATE,
                                        MATCH_ISSUER_AND_SERIAL_NUMBER};
    static const MatchKind kMulti[] = {MATCH_ANY, MATCH_SUBJECT_NAME, MATCH_SUBJECT_PUBLIC_KEY_INFO};
    // Past the end the two differ: unique index 4 gives kind 0, which must stay a value that no
    // matcher answers to, while multi index 3 gives MATCH_ANY and so every certificate.
    if (unique)
        return index < sizeof kUnique / sizeof kUnique[0] ? kUnique[index] : static_cast<MatchKind>(0);
    return index < sizeof kMulti / sizeof kMulti[0] ? kMulti[index] : MATCH_ANY;
}

// The item of a matching certificate, or null.
TRVCertItem* SlotManager::makeMatchingCertItem(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key)
{
    TRVBuffer id;
    TRVBuffer value;
    TRVBuffer label;
    return getCert(certificate, kind, key, id, value, label) ? makeCertItem(value, label) : nullptr;
}

// Joins a certificate to its private key through the CKA_ID they share. When the certificate
// matches but has no key, value and label are already filled although the result is false, so they
// count only together with true.
bool SlotManager::findPairKey(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key, TRVBuffer& value,
                              TRVBuffer& label, CK_OBJECT_HANDLE& privateKey)
{
    TRVBuffer id;
    if (!getCert(certificate, kind, key, id, value, label))
        return false;
    TRVBuffer keyId;
    return findItem(CKO_PRIVATE_KEY, MATCH_ID, id, privateKey, keyId);
}

// The pair of a matching certificate and the private key with its CKA_ID,
// or null.
TRVKeyCertItem* SlotManager::makeKeyCertItem(CK_OBJECT_HANDLE certificate, MatchKind kind, const asn_object& key)
{
    TRVBuffer value;
    TRVBuffer label;
    CK_OBJECT_HANDLE keyHandle = 0;
    if (!findPairKey(certificate, kind, key, value, label, keyHandle))
        return nullptr;
    // Both parts are deleted when this method returns, also if making the second one throws, so
    // the pair must not keep references to them.
    const std::unique_ptr<TRVCertItem> certItem(makeCertItem(value, label));
    const std::unique_ptr<TRVKeyItem> keyItem(makeKeyItem(keyHandle));
    return new TRVKeyCertItem(*keyItem, *certItem);
}

// The index is not consulted: a key is looked up by label alone. Private keys are searched first,
// and a public key is returned only if no private key has the label.
TRVKeyItem* SlotManager::getItem(KeyUniqueIndex, const asn_object& key)
{
    SCOPE("getItem(KeyUniqueIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    TRVBuffer text;
    convertLabel(text, key);
    CK_OBJECT_HANDLE handle = 0;
    TRVBuffer id;
    const bool privateKey = findItem(CKO_PRIVATE_KEY, MATCH_LABEL, text, handle, id);
    if (!privateKey && !findItem(CKO_PUBLIC_KEY, MATCH_LABEL, text, handle, id))
        return nullptr;
    // The check comes after the search so that a public key can be had without login. A private
    // key that was found raises the error and is not replaced by the public key of the same label.
    if (privateKey && isLogInRequired())
        raiseLoginRequired(__LINE__);
    return makeKeyItem(handle);
}

TRVCertItem* SlotManager::getItem(CertUniqueIndex index, const asn_object& key)
{
    SCOPE("getItem(CertUniqueIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    const MatchKind kind = certMatchKind(index, true);
    PKCS11HandleList handles;
    findAllItems(CKO_CERTIFICATE, handles);
    // The first matching certificate in the token's order is returned, and the handles after it
    // are not read.
    for (const CK_OBJECT_HANDLE handle : handles)
        if (TRVCertItem* item = makeMatchingCertItem(handle, kind, key))
            return item;
    return nullptr;
}

TRVKeyCertItem* SlotManager::getItem(KeyCertUniqueIndex index, const asn_object& key)
{
    SCOPE("getItem(KeyCertUniqueIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    // Every pair needs a private key, so login is demanded before the certificates are even
    // listed.
    requireLogin();
    const MatchKind kind = certMatchKind(index, true);
    PKCS11HandleList handles;
    findAllItems(CKO_CERTIFICATE, handles);
    // Null means either that the certificate does not match or that it has no private key. The
    // search goes on in both cases, so a matching certificate without a key does not hide a later
    // one that has its key.
    for (const CK_OBJECT_HANDLE handle : handles)
        if (TRVKeyCertItem* item = makeKeyCertItem(handle, kind, key))
            return item;
    return nullptr;
}

// Index and key are ignored: the list holds all private keys of the token, followed by the public
// ones.
TRVKeyItemContainer* SlotManager::getItems(KeyMultiIndex, const asn_object&)
{
    SCOPE("getItems(KeyMultiIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    std::unique_ptr<TRVKeyItemContainer> items(new TRVKeyItemContainer(OWNERSHIP_OWNED));
    PKCS11HandleList handles;
    // The answer is kept from this first search, while the list holds private keys only. The
    // second search adds to the same list, and its result would be true for public keys alone.
    const bool privateKeys = findAllItems(CKO_PRIVATE_KEY, handles);
    findAllItems(CKO_PUBLIC_KEY, handles);
    // One private key is enough to require login for the whole list; the public keys are not
    // returned on their own.
    if (privateKeys && isLogInRequired())
        raiseLoginRequired(__LINE__);
    for (const CK_OBJECT_HANDLE handle : handles)
        items->push_back(makeKeyItem(handle));
    return items.release();
}

TRVCertItemContainer* SlotManager::getItems(CertMultiIndex index, const asn_object& key)
{
    SCOPE("getItems(CertMultiIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    openSession();
    // The container stays in a unique_ptr until the end so that it is freed if reading a later
    // object throws.
    std::unique_ptr<TRVCertItemContainer> items(new TRVCertItemContainer(OWNERSHIP_OWNED));
    // Here an index value beyond the known ones widens the search to all certificates, the
    // opposite of the unique lookup.
    const MatchKind kind = certMatchKind(index, false);
    PKCS11HandleList handles;
    findAllItems(CKO_CERTIFICATE, handles);
    for (const CK_OBJECT_HANDLE handle : handles)
        items->push_back(makeMatchingCertItem(handle, kind, key));
    return items.release();
}

TRVKeyCertItemContainer* SlotManager::getItems(KeyCertMultiIndex index, const asn_object& key)
{
    SCOPE("getItems(KeyCertMultiIndex)");
    TRVMutexLocker lock(&m_impl->mutex);
    requireLogin();
    std::unique_ptr<TRVKeyCertItemContainer> items(new TRVKeyCertItemContainer(OWNERSHIP_OWNED));
    const MatchKind kind = certMatchKind(index, false);
    PKCS11HandleList handles;
    findAllItems(CKO_CERTIFICATE, handles);
    for (const CK_OBJECT_HANDLE handle : handles)
        items->push_back(makeKeyCertItem(handle, kind, key));
    return items.release();
}

// Counting makes every item and then discards the container, so it costs as much as getItems and
// raises the same login error. The other two counts work in the same way.
unsigned int SlotManager::getItemCount(KeyMultiIndex index, const asn_object& key)
{
    SCOPE("getItemCount(KeyMultiIndex)");
    return std::unique_ptr<TRVKeyItemContainer>(getItems(index, key))->size();
}

unsigned int SlotManager::getItemCount(CertMultiIndex index, const asn_object& key)
{
    SCOPE("getItemCount(CertMultiIndex)");
    return std::unique_ptr<TRVCertItemContainer>(getItems(index, key))->size();
}

unsigned int SlotManager::getItemCount(KeyCertMultiIndex index, const asn_object& key)
{
    SCOPE("getItemCount(KeyCertMultiIndex)");
    return std::unique_ptr<TRVKeyCertItemContainer>(getItems(index, key))->size();
}

// Only the signature bits are compared, not the algorithm named beside them. As in the other
// matchers, the key has to be of the ASN.1 type that the downcast expects.
bool SlotManager::compareSignature(const x509_certificate& certificate, const asn_object& key)
{
    SCOPE("compareSignature()");
    return certificate.signature == TRVDBUtility::downcastBitString(key);
}

bool SlotManager::compareIssuerAndSerialNumber(const x509_certificate& certificate, const asn_object& key)
{
    SCOPE("compareIssuerAndSerialNumber()");
    const IssuerAndSerialNumber& wanted = TRVDBUtility::downcastIssuerAndSerialNumber(key);
    // The certificate keeps issuer and serial number as separate fields, so they are first put
    // into one structure that can be compared with the key as a whole.
    IssuerAndSerialNumber own;
    TRVASNUtility::getIssuerAndSerialNumber(certificate.tbsCertificate.issuer, certificate.tbsCertificate.serialNumber,
                                            own);
    return own == wanted;
}

// The whole signed part has to be equal, so a renewed certificate with the same subject and key
// but other validity dates does not match.
bool SlotManager::compareUnsignedCertificate(const x509_certificate& certificate, const asn_object& key)
{
    SCOPE("compareUnsignedCertificate()");
    return certificate.tbsCertificate == TRVDBUtility::downcastTBSCertificate(key);
}

bool SlotManager::compareLabels(const TRVBuffer& label, const asn_object& key)
{
    SCOPE("compareLabels()");
    TRVBuffer text;
    // The key is converted and the token's bytes are taken as they are. A label stored on the
    // token as Latin-1, with E9 for an e with acute accent, therefore does not match the same text
    // given as a key, which becomes C3 A9.
    convertLabel(text, key);
    return text.compare(label) == 0;
}

bool SlotManager::compareSubjectName(const x509_certificate& certificate, const asn_object& key)
{
    SCOPE("compareSubjectName()");
    return certificate.tbsCertificate.subject == TRVDBUtility::downcastX500name(key);
}

// The algorithm identifier is compared along with the key bits, so the same key under different
// algorithm parameters counts as another one.
bool SlotManager::compareSubjectPublicKeyInfo(const x509_certificate& certificate, const asn_object& key)
{
    SCOPE("compareSubjectPublicKeyInfo()");
    return certificate.tbsCertificate.subjectPublicKeyInfo == TRVDBUtility::downcastSubjectPublicKeyInfo(key);
}
