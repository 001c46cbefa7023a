// Converters from the core's ASN.1 objects to the interface records.  Each
// builds its record under a guard that releases it with the record's Free
// function when anything raises.
#include "trvkmrecords.h"

#include "trvkmbuilding.h"
#include "trvkmderpart.h"
#include "trvkmdnder.h"
#include "trvkmguard.h"
#include "trvkmitembytes.h"
#include "trvkmkeyitemcopy.h"
#include "trvkmoidtable.h"
#include "trvkmoidtexts.h"

#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <climits>
#include <cstring>
#include <iterator>

namespace {

[[noreturn]] void raiseASN(int line, int code)
{
    throw TRVASNException(TRVKM_CMS_SOURCE, line, code, "");
}

void copyBytes(const unsigned char* bytes, unsigned long length, unsigned char*& out, unsigned int& outLength)
{
    KMCMS_CopyItemBytes(bytes, length, out, outLength);
}

void copyDER(const asn_object& object, unsigned char*& out, unsigned int& outLength)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    copyBytes(der.getValue(), der.getLength(), out, outLength);
}

void copyPart(const KMCMSDERPart& part, unsigned char*& out, unsigned int& outLength)
{
    copyBytes(part.bytes(), part.length(), out, outLength);
}

KMCMSDERPart partOf(const TRVBuffer& der)
{
    return KMCMSDERPart(der.getValue(), der.getLength());
}

// The item built from the object's one write.
template <class Object, class Item>
Item* fromWrite(const Object& object, Item* (*build)(const Object&, const KMCMSDERPart&))
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return build(object, partOf(der));
}

void copyOID(const asn_oid& oid, char*& dotted, char*& name)
{
    dotted = KMCMS_GetOIDString(oid);
    name = KMCMS_GetOIDNameString(oid, dotted);
}

// The same for the OID written as der: a known OID's texts are copied.
// Its name is its dotted text while no OID has a registered name.
void copyOID(const asn_oid& oid, const KMCMSDERPart& der, char*& dotted, char*& name)
{
    const char* known = der.identifier() == 0x06 && known_OID_count == 0
                            ? KMCMSOIDTexts::known().find(der.contentBytes(), der.contentLength())
                            : nullptr;
    if (known == nullptr)
        return copyOID(oid, dotted, name);
    dotted = KMCMS_CopyItemText(known);
    name = KMCMS_CopyItemText(known);
}

void copySignature(const asn_bitstring& signature, unsigned char*& out, unsigned int& outLength)
{
    const unsigned char* bytes = nullptr;
    unsigned long bits = 0;
    if (int rc = signature.get_value(bytes, bits))
        raiseASN(__LINE__, rc);
    copyBytes(bytes, bits / 8, out, outLength);
}

// The modulus's size where the key's bits hold an RSAPublicKey in strict
// DER; any other form is left to the utility, which counts or refuses it,
// so that both agree on every key.
bool strictModulusBits(const asn_bitstring& key, int32_t& bits)
{
    const unsigned char* bytes = nullptr;
    unsigned long count = 0;
    return key.get_value(bytes, count) == 0 && count % 8 == 0 && KMCMS_StrictModulusBits(bytes, count / 8, bits);
}

// Counted from the decoded key where its algorithm is plain: a key object
// would encode the key only to decode it again.  Any other goes through
// one, which counts or refuses it.
int32_t keySizeOf(const SubjectPublicKeyInfo& key)
{
    const asn_oid& algorithm = key.algorithm.algorithm;
    int32_t bits = 0;
    if (algorithm.is_equal(TRVASNOID::VALUE_RSA, std::size(TRVASNOID::VALUE_RSA)))
        return strictModulusBits(key.subjectPublicKey, bits) ? bits
                                                              : int32_t(TRVKRYUtility::getModulusBits_RSA(key));
    if (algorithm.is_equal(TRVASNOID::VALUE_DSA, std::size(TRVASNOID::VALUE_DSA)))
        return int32_t(TRVKRYUtility::getPrimeBits_DSA(key));
    return KMCMS_GetKeySizeInBits(TRVKRYUtility::convertPublicKey(key));
}

int32_t timeOf(const WexoTime& time)
{
    long seconds = 0;
    if (int rc = time.get_value(seconds))
        raiseASN(__LINE__, rc);
    return KMCMS_ClampRecordTime(seconds);
}

int32_t recordIDOf(const asn_integer& id)
{
    long value = 0;
    if (int rc = id.get_value(value))
        raiseASN(__LINE__, rc);
    return int32_t(value);
}

TRVKM_BOOL criticalOf(const x509_Extension& extension)
{
    if (!extension.critical.is_present())
        return 0;
    int critical = 0;
    if (int rc = extension.critical.get_value(critical))
        raiseASN(__LINE__, rc);
    return critical != 0 ? 1 : 0;
}

// The kind of the extension written as der, or -1 for none: its first
// element is its OBJECT IDENTIFIER.
int kindOf(const KMCMSDERPart& der)
{
    const KMCMSDERPart id = der.child(0);
    if (id.identifier() != 0x06)
        raiseASN(__LINE__, ASN_INVALID_ENCODING);
    return KMCMS_ExtensionKindOf(id.contentBytes(), id.contentLength());
}

// The elements of a write, one for each of count objects: found in one
// walk where they are few, one by one where they are many.
class PartsOf {
public:
    PartsOf(const KMCMSDERPart& der, int count) : m_der(der)
    {
        const unsigned found = der.children(m_parts, kRoom);
        if (count < 0 || found != unsigned(count))
            raiseASN(__LINE__, ASN_INVALID_ENCODING);
        m_few = found <= kRoom;
    }

    KMCMSDERPart operator[](int index) const { return m_few ? m_parts[index] : m_der.child(unsigned(index)); }

private:
    static const unsigned kRoom = 24;
    const KMCMSDERPart& m_der;
    KMCMSDERPart m_parts[kRoom];
    bool m_few = false;
};

}  // namespace

int32_t KMCMS_ClampRecordTime(long long seconds)
{
    if (seconds > INT32_MAX)
        return INT32_MAX;
    if (seconds < INT32_MIN)
        return INT32_MIN;
    return int32_t(seconds);
}

namespace {

TRVKM_EPKIItem* epkiItemOf(const EncryptedPrivateKeyInfo& epki, const KMCMSDERPart& der)
{
    KMCMSBuilding<TRVKM_EPKIItem> item(TRVKM_FreeEPKIItem);
    copyPart(der, item->epkiBER, item->epkiBERLen);
    const KMCMSDERPart algorithm = der.child(0);
    copyPart(algorithm, item->encryptionAlgorithmBER, item->encryptionAlgorithmBERLen);
    copyOID(epki.encryptionAlgorithm.algorithm, algorithm.child(0), item->encryptionAlgorithmOID,
            item->encryptionAlgorithmName);
    if (epki.encryptionAlgorithm.parameters.is_present())
        copyPart(algorithm.child(1), item->encryptionParametersBER, item->encryptionParametersBERLen);
    return item.release();
}

}  // namespace

TRVKM_EPKIItem* KMCMS_GetEPKIItemFromAsnEPKI(const EncryptedPrivateKeyInfo& epki, const char*)
{
    return fromWrite(epki, epkiItemOf);
}

TRVKM_PrivKeyInfoItem* KMCMS_GetPrivKeyInfoItemFromAsnPrivKeyInfo(const PrivateKeyInfo& key)
{
    KMCMSBuilding<TRVKM_PrivKeyInfoItem> item(TRVKM_FreePrivKeyInfoItem);
    copyDER(key, item->privKeyInfoBER, item->privKeyInfoBERLen);
    item->keyAlgorithm = 1;
    long version = 0;
    if (int rc = key.version.get_value(version))
        raiseASN(__LINE__, rc);
    item->version = int32_t(version);
    item->keySize = KMCMS_GetKeySizeInBits(TRVKRYUtility::convertPrivateKey(key));
    copyDER(key.privateKeyAlgorithm, item->privKeyAlgorithmBER, item->privKeyAlgorithmBERLen);
    copyOID(key.privateKeyAlgorithm.algorithm, item->privKeyAlgorithmOID, item->privKeyAlgorithmName);
    buffer_t written(ASN_SENSITIVE);
    if (int rc = key.privateKey.write(written))
        raiseASN(__LINE__, rc);
    copyBytes(written.data, written.length, item->privateKeyBER, item->privateKeyBERLen);
    return item.release();
}

TRVKM_CertReqInfoItem* KMCMS_GetCertReqInfoItemFromAsnCertReqInfo(const CertificationRequestInfo& info)
{
    KMCMSBuilding<TRVKM_CertReqInfoItem> item(TRVKM_FreeCertReqInfoItem);
    copyDER(info, item->certReqInfoBER, item->certReqInfoBERLen);
    item->subject = KMCMS_GetDNFromAsnName(info.subject);
    copyDER(info.subjectPKInfo, item->subjectPublicKeyInfoBER, item->subjectPublicKeyInfoBERLen);
    item->keySize = keySizeOf(info.subjectPKInfo);
    return item.release();
}

TRVKM_CertReqItem* KMCMS_GetCertReqItemFromAsnCertReq(const CertificationRequest& request)
{
    KMCMSBuilding<TRVKM_CertReqItem> item(TRVKM_FreeCertReqItem);
    copyDER(request, item->certReqBER, item->certReqBERLen);
    item->certReqInfo = KMCMS_GetCertReqInfoItemFromAsnCertReqInfo(request.certificationRequestInfo);
    copyDER(request.signatureAlgorithm, item->signatureAlgorithmBER, item->signatureAlgorithmBERLen);
    copyOID(request.signatureAlgorithm.algorithm, item->signatureAlgorithmOID, item->signatureAlgorithmName);
    copySignature(request.signature, item->signature, item->signatureLen);
    return item.release();
}

namespace {

TRVKM_CertExtItem* extItemOf(const x509_Extension& extension, const KMCMSDERPart& der)
{
    KMCMSBuilding<TRVKM_CertExtItem> item(TRVKM_FreeCertExtItem);
    copyPart(der, item->extensionBER, item->extensionBERLen);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (int rc = extension.extnValue.get_value(bytes, length))
        raiseASN(__LINE__, rc);
    copyBytes(bytes, length, item->extnValue, item->extnValueLen);
    copyOID(extension.extnID, der.child(0), item->extnID, item->extnName);
    item->isCritical = criticalOf(extension);
    return item.release();
}

TRVKM_CertExtItemList* extListOf(const x509_Extensions& extensions, const PartsOf& parts)
{
    TRVKM_CertExtItemList* first = nullptr;
    TRVKM_CertExtItemList** tail = &first;
    try {
        for (int i = 0; i < extensions.get_child_count(); ++i) {
            auto* node = KMCMS_ZeroedNode<TRVKM_CertExtItemList>();
            *tail = node;
            tail = &node->next;
            node->certExtItem = extItemOf(*extensions.get_element(i), parts[i]);
        }
    } catch (...) {
        TRVKM_FreeCertExtItemList(first);
        throw;
    }
    return first;
}

TRVKM_CertExtItemList* extListOf(const x509_Extensions& extensions, const KMCMSDERPart& der)
{
    return extListOf(extensions, PartsOf(der, extensions.get_child_count()));
}

TRVKM_CertExtensions* extensionsOf(const x509_Extensions& extensions, const KMCMSDERPart& der)
{
    KMCMSBuilding<TRVKM_CertExtensions> item(TRVKM_FreeCertExtensions);
    copyPart(der, item->extensionsBER, item->extensionsBERLen);
    item->extensionCount = extensions.get_child_count();
    const PartsOf parts(der, extensions.get_child_count());
    for (int i = 0; i < extensions.get_child_count(); ++i) {
        const int kind = kindOf(parts[i]);
        if (kind >= 0) {
            item->isPresent[kind] = 1;
            item->isCritical[kind] = criticalOf(*extensions.get_element(i));
        }
    }
    item->certExtItemList = extListOf(extensions, parts);
    return item.release();
}

// A certificate from its parts: signed data, signature algorithm, signature;
// within the signed data the version where written, then serial number,
// signature, issuer, validity, subject, public key, the unique numbers and
// the extensions.
TRVKM_CertItem* certItemOf(const x509_certificate& certificate, const KMCMSDERPart& der)
{
    const TBSCertificate& tbs = certificate.tbsCertificate;
    // The signed data's elements in one walk: an item takes five of them.
    const unsigned int room = 10;
    KMCMSDERPart parts[room];
    const unsigned int count = der.child(0).children(parts, room);
    const auto part = [&parts, count](unsigned int index) {
        if (index >= count || index >= room)
            raiseASN(__LINE__, ASN_INVALID_ENCODING);
        return parts[index];
    };
    const unsigned int first = part(0).identifier() == 0xa0 ? 1 : 0;
    KMCMSBuilding<TRVKM_CertItem> item(TRVKM_FreeCertItem);
    copyPart(der, item->certBER, item->certBERLen);
    long version = 0;
    if (tbs.version.is_present()) {
        if (int rc = tbs.version.value().get_value(version))
            raiseASN(__LINE__, rc);
    }
    item->version = int32_t(version + 1);
    const unsigned char* serial = nullptr;
    unsigned long serialLength = 0;
    if (int rc = tbs.serialNumber.get_value(serial, serialLength))
        raiseASN(__LINE__, rc);
    if (serialLength > 0)
        item->serialNumber = KMCMS_ItemHexOf(serial, serialLength);
    const KMCMSDERPart signatureAlgorithm = der.child(1);
    copyPart(signatureAlgorithm, item->signatureAlgorithmBER, item->signatureAlgorithmBERLen);
    copyOID(certificate.signatureAlgorithm.algorithm, signatureAlgorithm.child(0), item->signatureAlgorithmOID,
            item->signatureAlgorithmName);
    copySignature(certificate.signature, item->signature, item->signatureLen);
    const KMCMSDERPart issuer = part(first + 2), subject = part(first + 4);
    item->subject = KMCMS_GetDNFromAsnName(tbs.subject, subject);
    // A self-issued certificate names one name twice.
    item->issuer = issuer.sameBytes(subject) ? KMCMS_CopyDNItem(item->subject)
                                             : KMCMS_GetDNFromAsnName(tbs.issuer, issuer);
    item->effectTime = timeOf(tbs.validity.notBefore);
    item->expireTime = timeOf(tbs.validity.notAfter);
    item->hasIssuerUniqueID = tbs.issuerUniqueID.is_present() ? 1 : 0;
    item->hasSubjectUniqueID = tbs.subjectUniqueID.is_present() ? 1 : 0;
    item->hasExtensions = tbs.extensions.is_present() ? 1 : 0;
    copyPart(part(first + 5), item->subjectPublicKeyInfoBER, item->subjectPublicKeyInfoBERLen);
    item->keySize = keySizeOf(tbs.subjectPublicKeyInfo);
    if (item->hasExtensions) {
        const KMCMSDERPart tagged = part(count - 1);
        if (tagged.identifier() != 0xa3)
            raiseASN(__LINE__, ASN_INVALID_ENCODING);
        item->extensions = extensionsOf(tbs.extensions.value(), tagged.child(0));
    }
    return item.release();
}

bool isRSA(const SubjectPublicKeyInfo& key)
{
    return key.algorithm.algorithm.is_equal(TRVASNOID::VALUE_RSA, std::size(TRVASNOID::VALUE_RSA));
}

// The certificate's element within the record's: the entry is the second
// element, a certificate alone or one with its private key.
KMCMSDERPart entryCertificateOf(const KMCMSDERPart& record, bool withPrivateKey)
{
    const KMCMSDERPart entry = record.child(1).child(0);
    return withPrivateKey ? entry.child(0) : entry;
}

KMCMSDERPart entryPrivateKeyOf(const KMCMSDERPart& record)
{
    return record.child(1).child(0).child(1);
}

}  // namespace

TRVKM_CertExtItem* KMCMS_GetCertExtItemFromAsnExtension(const x509_Extension& extension)
{
    return fromWrite(extension, extItemOf);
}

TRVKM_CertExtItemList* KMCMS_BuildCertExtListFromAsnExtensions(const x509_Extensions& extensions)
{
    return fromWrite(extensions, extListOf);
}

TRVKM_CertExtensions* KMCMS_GetCertExtensionsFromAsnExtensions(const x509_Extensions& extensions)
{
    return fromWrite(extensions, extensionsOf);
}

TRVKM_CertItem* KMCMS_GetCertItemFromAsnCert(const x509_certificate& certificate)
{
    return fromWrite(certificate, certItemOf);
}

TRVKM_CertItem* KMCMS_GetCertItemFromKeyRec(const TRVASNKeyRecord& record)
{
    return KMCMS_GetCertItemFromAsnCert(record.getCertificate());
}

// Every part comes from the record's one write: a record just read writes
// the bytes it was read from without walking its members again.
TRVKM_KeyItem* KMCMS_GetKeyItemFromKeyRec(const TRVASNKeyRecord& record, const char*)
{
    // Written into room of its own where it fits, as most records do; the
    // bytes are wiped after where the record keeps its encoding as secret.
    const bool secret = record.get_security() == ASN_SENSITIVE || record.get_cache_security() == ASN_SENSITIVE;
    unsigned char room[4096];
    buffer_t written(room, sizeof room, secret ? ASN_SENSITIVE : ASN_ORDINARY);
    if (int rc = record.write(written))
        raiseASN(__LINE__, rc);
    const KMCMSDERPart der(written.data, written.length);
    const EncryptedPrivateKeyInfo* epki = record.getEncryptedPrivateKeyInfo();
    const KMCMSDERPart certificate = entryCertificateOf(der, epki != nullptr);
    KMCMSBuilding<TRVKM_KeyItem> item(TRVKM_FreeKeyItem);
    item->recordID = recordIDOf(record.recordID);
    item->keyLabel = KMCMS_GetStringFromTRVASNLabelString(record.label);
    item->isDefault = KMCMS_GetIsDefault(record);
    item->isTrusted = KMCMS_GetIsTrusted(record);
    item->isPrivateKeyPresent = KMCMS_IsEncryptedPrivateKeyInfoPresent(record);
    item->isCertPresent = 1;
    item->isExtraBERPresent = 0;
    item->certItemList = KMCMS_ZeroedNode<TRVKM_CertItemList>();
    const x509_certificate& asn = record.getCertificate();
    item->certItemList->certItem = certItemOf(asn, certificate);
    // The item's size is the modulus's, which the certificate's already counts for RSA keys.
    item->keySize = isRSA(asn.tbsCertificate.subjectPublicKeyInfo) ? item->certItemList->certItem->keySize
                                                                   : KMCMS_GetKeySizeInBits(record);
    if (item->isPrivateKeyPresent && epki != nullptr)
        item->epkiItem = epkiItemOf(*epki, entryPrivateKeyOf(der));
    return item.release();
}

TRVKM_ReqKeyItem* KMCMS_GetReqKeyItemFromKeyPairRec(const TRVASNKeyPairRecord& record, const char*)
{
    KMCMSBuilding<TRVKM_ReqKeyItem> item(TRVKM_FreeReqKeyItem);
    item->recordID = recordIDOf(record.recordID);
    item->keyLabel = KMCMS_GetStringFromTRVASNLabelString(record.label);
    item->isExtraBERPresent = 0;
    const TRVASNKeyPair& pair = record.getKeyPair();
    item->certReqItem = KMCMS_GetCertReqItemFromAsnCertReq(pair.certificationRequest);
    item->keySize = item->certReqItem->certReqInfo->keySize;
    item->epkiItem = KMCMS_GetEPKIItemFromAsnEPKI(pair.privateKeyInfo, nullptr);
    return item.release();
}
