// A key item copied field by field, top down into cleared structures, so
// that the item's Free function can release a half-built one when an
// allocation fails.
#include "trvkmkeyitemcopy.h"

#include "trvkmbuilding.h"
#include "trvkmdn.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Copies each element of a list into a new list at out.
template <class Node, class Element>
void copyList(const Node* from, Node*& out, Element* Node::*member, Element* (*copy)(const Element*))
{
    Node** tail = &out;
    for (; from != nullptr; from = from->next) {
        *tail = static_cast<Node*>(TRVKM_Calloc(1, sizeof(Node)));
        if (*tail == nullptr)
            throw std::bad_alloc();
        (*tail)->*member = copy(from->*member);
        tail = &(*tail)->next;
    }
}

void copyBytes(const unsigned char* bytes, unsigned int length, unsigned char*& out, unsigned int& outLength)
{
    outLength = length;
    if (bytes == nullptr || length == 0)
        return;
    out = static_cast<unsigned char*>(TRVKM_Malloc(length));
    if (out == nullptr)
        throw std::bad_alloc();
    std::memcpy(out, bytes, length);
}

void copyText(const char* text, char*& out)
{
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text) + 1;
    out = static_cast<char*>(TRVKM_Malloc(static_cast<unsigned int>(length)));
    if (out == nullptr)
        throw std::bad_alloc();
    std::memcpy(out, text, length);
}

size_t textSize(const char* text)
{
    return text != nullptr ? std::strlen(text) + 1 : 0;
}

TRVKM_DNItem* copyDN(const TRVKM_DNItem* from)
{
    if (from == nullptr)
        return nullptr;
    KMCMSBuilding<TRVKM_DNItem> to(TRVKM_FreeDNItem);
    for (char* TRVKM_DNItem::*field :
         {&TRVKM_DNItem::commonName, &TRVKM_DNItem::organizationUnitName, &TRVKM_DNItem::organizationName,
          &TRVKM_DNItem::localityName, &TRVKM_DNItem::stateOrProvinceName, &TRVKM_DNItem::postalCode,
          &TRVKM_DNItem::countryName})
        copyText(from->*field, (*to).*field);
    for (size_t i = 0; i < sizeof from->optionalFields / sizeof from->optionalFields[0]; ++i)
        copyText(from->optionalFields[i], to->optionalFields[i]);
    copyBytes(from->nameBER, from->nameBERLen, to->nameBER, to->nameBERLen);
    return to.release();
}

size_t sizeOfDN(const TRVKM_DNItem* item)
{
    if (item == nullptr)
        return 0;
    size_t size = sizeof *item + item->nameBERLen + textSize(item->commonName) +
                  textSize(item->organizationUnitName) + textSize(item->organizationName) +
                  textSize(item->localityName) + textSize(item->stateOrProvinceName) + textSize(item->postalCode) +
                  textSize(item->countryName);
    for (const char* optional : item->optionalFields)
        size += textSize(optional);
    return size;
}

TRVKM_CertExtItem* copyExtension(const TRVKM_CertExtItem* from)
{
    if (from == nullptr)
        return nullptr;
    KMCMSBuilding<TRVKM_CertExtItem> to(TRVKM_FreeCertExtItem);
    copyBytes(from->extensionBER, from->extensionBERLen, to->extensionBER, to->extensionBERLen);
    copyBytes(from->extnValue, from->extnValueLen, to->extnValue, to->extnValueLen);
    copyText(from->extnID, to->extnID);
    copyText(from->extnName, to->extnName);
    to->isCritical = from->isCritical;
    return to.release();
}

TRVKM_CertExtensions* copyExtensions(const TRVKM_CertExtensions* from)
{
    if (from == nullptr)
        return nullptr;
    KMCMSBuilding<TRVKM_CertExtensions> to(TRVKM_FreeCertExtensions);
    *to = *from;
    to->extensionsBER = nullptr;
    to->certExtItemList = nullptr;
    copyBytes(from->extensionsBER, from->extensionsBERLen, to->extensionsBER, to->extensionsBERLen);
    copyList(from->certExtItemList, to->certExtItemList, &TRVKM_CertExtItemList::certExtItem, copyExtension);
    return to.release();
}

size_t sizeOfExtensions(const TRVKM_CertExtensions* item)
{
    if (item == nullptr)
        return 0;
    size_t size = sizeof *item + item->extensionsBERLen;
    for (const TRVKM_CertExtItemList* node = item->certExtItemList; node != nullptr; node = node->next) {
        size += sizeof *node;
        if (const TRVKM_CertExtItem* extension = node->certExtItem)
            size += sizeof *extension + extension->extensionBERLen + extension->extnValueLen +
                    textSize(extension->extnID) + textSize(extension->extnName);
    }
    return size;
}

TRVKM_CertItem* copyCertificate(const TRVKM_CertItem* from)
{
    if (from == nullptr)
        return nullptr;
    KMCMSBuilding<TRVKM_CertItem> to(TRVKM_FreeCertItem);
    TRVKM_CertItem& item = *to;
    item.version = from->version;
    item.keySize = from->keySize;
    item.effectTime = from->effectTime;
    item.expireTime = from->expireTime;
    item.hasIssuerUniqueID = from->hasIssuerUniqueID;
    item.hasSubjectUniqueID = from->hasSubjectUniqueID;
    item.hasExtensions = from->hasExtensions;
    copyBytes(from->certBER, from->certBERLen, item.certBER, item.certBERLen);
    copyText(from->serialNumber, item.serialNumber);
    item.issuer = copyDN(from->issuer);
    item.subject = copyDN(from->subject);
    copyBytes(from->signature, from->signatureLen, item.signature, item.signatureLen);
    copyBytes(from->signatureAlgorithmBER, from->signatureAlgorithmBERLen, item.signatureAlgorithmBER,
              item.signatureAlgorithmBERLen);
    copyText(from->signatureAlgorithmOID, item.signatureAlgorithmOID);
    copyText(from->signatureAlgorithmName, item.signatureAlgorithmName);
    copyBytes(from->subjectPublicKeyInfoBER, from->subjectPublicKeyInfoBERLen, item.subjectPublicKeyInfoBER,
              item.subjectPublicKeyInfoBERLen);
    item.extensions = copyExtensions(from->extensions);
    return to.release();
}

size_t sizeOfCertificate(const TRVKM_CertItem* item)
{
    if (item == nullptr)
        return 0;
    return sizeof *item + item->certBERLen + textSize(item->serialNumber) + sizeOfDN(item->issuer) +
           sizeOfDN(item->subject) + item->signatureLen + item->signatureAlgorithmBERLen +
           textSize(item->signatureAlgorithmOID) + textSize(item->signatureAlgorithmName) +
           item->subjectPublicKeyInfoBERLen + sizeOfExtensions(item->extensions);
}

TRVKM_EPKIItem* copyEPKI(const TRVKM_EPKIItem* from)
{
    if (from == nullptr)
        return nullptr;
    KMCMSBuilding<TRVKM_EPKIItem> to(TRVKM_FreeEPKIItem);
    copyBytes(from->epkiBER, from->epkiBERLen, to->epkiBER, to->epkiBERLen);
    copyBytes(from->encryptionAlgorithmBER, from->encryptionAlgorithmBERLen, to->encryptionAlgorithmBER,
              to->encryptionAlgorithmBERLen);
    copyBytes(from->encryptionParametersBER, from->encryptionParametersBERLen, to->encryptionParametersBER,
              to->encryptionParametersBERLen);
    copyText(from->encryptionAlgorithmOID, to->encryptionAlgorithmOID);
    copyText(from->encryptionAlgorithmName, to->encryptionAlgorithmName);
    return to.release();
}

size_t sizeOfEPKI(const TRVKM_EPKIItem* item)
{
    if (item == nullptr)
        return 0;
    return sizeof *item + item->epkiBERLen + item->encryptionAlgorithmBERLen + item->encryptionParametersBERLen +
           textSize(item->encryptionAlgorithmOID) + textSize(item->encryptionAlgorithmName);
}

}  // namespace

TRVKM_KeyItem* KMCMS_CopyKeyItem(const TRVKM_KeyItem* from)
{
    if (from == nullptr)
        return nullptr;
    KMCMSBuilding<TRVKM_KeyItem> to(TRVKM_FreeKeyItem);
    TRVKM_KeyItem& item = *to;
    item.recordID = from->recordID;
    item.keySize = from->keySize;
    item.isPrivateKeyPresent = from->isPrivateKeyPresent;
    item.isCertPresent = from->isCertPresent;
    item.isExtraBERPresent = from->isExtraBERPresent;
    item.isTrusted = from->isTrusted;
    item.isDefault = from->isDefault;
    copyText(from->keyLabel, item.keyLabel);
    item.epkiItem = copyEPKI(from->epkiItem);
    copyBytes(from->extraBER, from->extraBERLen, item.extraBER, item.extraBERLen);
    copyList(from->certItemList, item.certItemList, &TRVKM_CertItemList::certItem, copyCertificate);
    return to.release();
}

size_t KMCMS_KeyItemSize(const TRVKM_KeyItem* item)
{
    if (item == nullptr)
        return 0;
    size_t size = sizeof *item + textSize(item->keyLabel) + sizeOfEPKI(item->epkiItem) + item->extraBERLen;
    for (const TRVKM_CertItemList* node = item->certItemList; node != nullptr; node = node->next)
        size += sizeof *node + sizeOfCertificate(node->certItem);
    return size;
}

TRVKM_DNItem* KMCMS_CopyDNItem(const TRVKM_DNItem* item)
{
    return copyDN(item);
}
