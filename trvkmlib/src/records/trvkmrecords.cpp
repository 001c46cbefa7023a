// Init and Free functions of the interface records.  Free functions take
// null fields at any level and zero-length buffers.
#include "trvkmrecords.h"

#include <cstring>

namespace {

// Zeroes the structure that *item points to; sizeof **item is the structure's size, not a
// pointer's. Nothing is allocated or freed, so calling it on a filled item loses the blocks its
// fields point to.
template <class Record>
void clear(Record** item)
{
    if (item != nullptr && *item != nullptr)
        std::memset(*item, 0, sizeof **item);
}

// Walks a list, releasing each node's record with freeRecord and the node.
template <class Node, class Record>
void freeList(Node* list, Record* Node::*member, void (*freeRecord)(Record*))
{
    // The member pointer tells which field of the node holds its record, so one loop serves every
    // list type. An empty list is a null pointer and does nothing.
    while (list != nullptr) {
        // Read before the node is freed, as list->next is gone afterwards.
        Node* next = list->next;
        freeRecord(list->*member);
        TRVKM_Free(list);
        list = next;
    }
}

}  // namespace

void KMUTL_Zfree(void* buffer, unsigned int length)
{
    if (buffer == nullptr || length == 0)
        return;
    // A plain memset just before a free may be dropped by the compiler as a dead store;
    // explicit_bzero is not. The length must not exceed the block's size, since that many bytes
    // are written.
    explicit_bzero(buffer, length);
    TRVKM_Free(buffer);
}

// The Init functions expect a structure the caller has already allocated. Once zeroed, it can go
// to its Free function at any stage of filling, because unset fields are null.
void TRVKM_InitCertReqInfoItem(TRVKM_CertReqInfoItem** item) { clear(item); }
void TRVKM_InitCertReqItem(TRVKM_CertReqItem** item) { clear(item); }
void TRVKM_InitCertExtensions(TRVKM_CertExtensions** item) { clear(item); }
void TRVKM_InitCertExtItem(TRVKM_CertExtItem** item) { clear(item); }
void TRVKM_InitCertItem(TRVKM_CertItem** item) { clear(item); }
void TRVKM_InitPrivKeyInfoItem(TRVKM_PrivKeyInfoItem** item) { clear(item); }
void TRVKM_InitEPKIItem(TRVKM_EPKIItem** item) { clear(item); }
void TRVKM_InitKeyItem(TRVKM_KeyItem** item) { clear(item); }
void TRVKM_InitReqKeyItem(TRVKM_ReqKeyItem** item) { clear(item); }

void TRVKM_FreeCertReqInfoItem(TRVKM_CertReqInfoItem* item)
{
    if (item == nullptr)
        return;
    // The length stored beside each pointer decides how much is wiped, so code that replaces a
    // buffer has to update both.
    KMUTL_Zfree(item->certReqInfoBER, item->certReqInfoBERLen);
    TRVKM_FreeDNItem(item->subject);
    KMUTL_Zfree(item->subjectPublicKeyInfoBER, item->subjectPublicKeyInfoBERLen);
    KMUTL_Zfree(item->attributesBER, item->attributesBERLen);
    // The structure goes last, because the calls above still read their pointers from it.
    TRVKM_Free(item);
}

void TRVKM_FreeCertReqItem(TRVKM_CertReqItem* item)
{
    if (item == nullptr)
        return;
    KMUTL_Zfree(item->certReqBER, item->certReqBERLen);
    KMUTL_Zfree(item->signature, item->signatureLen);
    KMUTL_Zfree(item->signatureAlgorithmBER, item->signatureAlgorithmBERLen);
    // The OID and name are plain texts without a stored length: they are freed but not wiped,
    // unlike the byte strings.
    TRVKM_Free(item->signatureAlgorithmOID);
    TRVKM_Free(item->signatureAlgorithmName);
    TRVKM_FreeCertReqInfoItem(item->certReqInfo);
    TRVKM_Free(item);
}

void TRVKM_FreeCertExtensions(TRVKM_CertExtensions* item)
{
    if (item == nullptr)
        return;
    KMUTL_Zfree(item->extensionsBER, item->extensionsBERLen);
    // The list belongs to this item, so its nodes and their extension items go with it.
    TRVKM_FreeCertExtItemList(item->certExtItemList);
    TRVKM_Free(item);
}

void TRVKM_FreeCertExtItem(TRVKM_CertExtItem* item)
{
    if (item == nullptr)
        return;
    KMUTL_Zfree(item->extensionBER, item->extensionBERLen);
    KMUTL_Zfree(item->extnValue, item->extnValueLen);
    TRVKM_Free(item->extnID);
    TRVKM_Free(item->extnName);
    TRVKM_Free(item);
}

void TRVKM_FreeCertItem(TRVKM_CertItem* item)
{
    if (item == nullptr)
        return;
    KMUTL_Zfree(item->certBER, item->certBERLen);
    // Subject and issuer are released separately. Even in a self-signed certificate they must be
    // two allocations, or the same one would be freed twice.
    TRVKM_FreeDNItem(item->subject);
    TRVKM_FreeDNItem(item->issuer);
    TRVKM_Free(item->serialNumber);
    KMUTL_Zfree(item->signature, item->signatureLen);
    KMUTL_Zfree(item->signatureAlgorithmBER, item->signatureAlgorithmBERLen);
    TRVKM_Free(item->signatureAlgorithmOID);
    TRVKM_Free(item->signatureAlgorithmName);
    KMUTL_Zfree(item->subjectPublicKeyInfoBER, item->subjectPublicKeyInfoBERLen);
    TRVKM_FreeCertExtensions(item->extensions);
    TRVKM_Free(item);
}

void TRVKM_FreeCertItemList(TRVKM_CertItemList* list)
{
    // Frees the nodes as well as the certificates, so a certificate item must not be in two lists,
    // nor be used after its list is gone.
    freeList(list, &TRVKM_CertItemList::certItem, TRVKM_FreeCertItem);
}

void TRVKM_FreeCertExtItemList(TRVKM_CertExtItemList* list)
{
    freeList(list, &TRVKM_CertExtItemList::certExtItem, TRVKM_FreeCertExtItem);
}

void TRVKM_FreePrivKeyInfoItem(TRVKM_PrivKeyInfoItem* item)
{
    if (item == nullptr)
        return;
    KMUTL_Zfree(item->privKeyInfoBER, item->privKeyInfoBERLen);
    KMUTL_Zfree(item->privKeyAlgorithmBER, item->privKeyAlgorithmBERLen);
    TRVKM_Free(item->privKeyAlgorithmOID);
    TRVKM_Free(item->privKeyAlgorithmName);
    // The wipe matters most here and for privKeyInfoBER above, as these are the bytes of a key in
    // the clear.
    KMUTL_Zfree(item->privateKeyBER, item->privateKeyBERLen);
    KMUTL_Zfree(item->attributesBER, item->attributesBERLen);
    TRVKM_Free(item);
}

void TRVKM_FreeEPKIItem(TRVKM_EPKIItem* item)
{
    if (item == nullptr)
        return;
    // An item for a key wrapped under a password; each of its three byte strings has its own
    // block, so none may point into another.
    KMUTL_Zfree(item->epkiBER, item->epkiBERLen);
    KMUTL_Zfree(item->encryptionAlgorithmBER, item->encryptionAlgorithmBERLen);
    KMUTL_Zfree(item->encryptionParametersBER, item->encryptionParametersBERLen);
    TRVKM_Free(item->encryptionAlgorithmOID);
    TRVKM_Free(item->encryptionAlgorithmName);
    TRVKM_Free(item);
}

// Takes apart an item whose fields are blocks of their own. The item inside a KMCMSPackedKeyItem
// lives in an arena and must not come here; a KMCMS_CopyKeyItem of it may.
void TRVKM_FreeKeyItem(TRVKM_KeyItem* item)
{
    if (item == nullptr)
        return;
    TRVKM_Free(item->keyLabel);
    TRVKM_FreeEPKIItem(item->epkiItem);
    KMUTL_Zfree(item->extraBER, item->extraBERLen);
    TRVKM_FreeCertItemList(item->certItemList);
    TRVKM_Free(item);
}

void TRVKM_FreeKeyItemList(TRVKM_KeyItemList* list)
{
    freeList(list, &TRVKM_KeyItemList::keyItem, TRVKM_FreeKeyItem);
}

void TRVKM_FreeReqKeyItem(TRVKM_ReqKeyItem* item)
{
    if (item == nullptr)
        return;
    TRVKM_Free(item->keyLabel);
    TRVKM_FreeEPKIItem(item->epkiItem);
    KMUTL_Zfree(item->extraBER, item->extraBERLen);
    // A pending request holds one request item where a key item holds a list of certificates;
    // otherwise the two are released alike.
    TRVKM_FreeCertReqItem(item->certReqItem);
    TRVKM_Free(item);
}

void TRVKM_FreeReqKeyItemList(TRVKM_ReqKeyItemList* list)
{
    freeList(list, &TRVKM_ReqKeyItemList::reqKeyItem, TRVKM_FreeReqKeyItem);
}

void TRVKM_FreeLabelList(TRVKM_LabelList* list)
{
    // Has its own loop because a node holds its label as a bare text, with no record type or Free
    // function to pass to freeList.
    while (list != nullptr) {
        TRVKM_LabelList* next = list->next;
        TRVKM_Free(list->keyLabel);
        TRVKM_Free(list);
        list = next;
    }
}
