// Key and request items of a key database for the caller: by label, the
// default key, a key with its issuer chain and every key of a public key.
// Items are built from the stored records; a failure frees what was built
// and leaves the output null.
#include "trvkmtrustguard.h"

#include "subjectpublickeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvkmkeyitemcache.h"
#include "trvkmkeyitemder.h"
#include "trvkmvalidate.h"
#include "x509_certificate.h"

#include <cstring>
#include <memory>

namespace {

// The record that fetch finds made into an item by convert; missing gives
// the code missing (0: success with a null item).  The item pointer is
// checked with the other arguments.
template <bool dumpFirst, class Item, class Fetch, class Convert>
int itemOf(TRVKM_DB_HANDLE keyDbHandle, bool argumentsGiven, Item** item, int missing, Fetch fetch, Convert convert)
{
    if (item != nullptr)
        *item = nullptr;
    const bool given = argumentsGiven && item != nullptr;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char* password) {
        auto body = [&] {
            auto record = fetch(manager);
            if (!record)
                return missing;
            *item = convert(*record, password);
            return 0;
        };
        return dumpFirst ? KMCMS_DumpingFirst(body) : body();
    });
}

typedef KMCMSListBuilder<TRVKM_KeyItemList> KeyItemListBuilder;

// Takes the item into a new node at the end.
void pushItem(KeyItemListBuilder& list, const TRVASNKeyRecord& record, const char* password)
{
    // The node first: an item built before it could not be released.
    TRVKM_KeyItemList& node = list.pushBack();
    node.keyItem = KMCMS_GetKeyItemFromKeyRec(record, password);
}

// A label of visible characters, which its string holds unchanged: its
// text is the key the label index files it under, with no object made.
bool plainLabel(const char* label, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (label[i] < 0x20 || label[i] > 0x7e)
            return false;
    }
    return length != 0;
}

// The item made from the stored record's bytes where the store hands them
// out and the reader takes them; otherwise the record decoded, so that the
// item, code and trace for a record the reader declines are the decoder's.
// Null where no record has the label.
TRVKM_KeyItem* itemByLabel(TRVDBManager& manager, const char* label, const char* password)
{
    const size_t length = std::strlen(label);
    // The store marks its copy of the slot's bytes to be wiped.
    TRVBuffer der;
    if (plainLabel(label, length) &&
        manager.getKeyDERByIndexKey(TRVDBManager::KEY_LABEL,
                                    r_buffer_t(reinterpret_cast<const unsigned char*>(label), length), der)) {
        if (der.getLength() == 0)
            return nullptr;
        if (TRVKM_KeyItem* item = KMCMS_GetKeyItemFromRecordDER(der.getValue(), der.getLength()))
            return item;
    }
    std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager, label));
    return record ? KMCMS_GetKeyItemFromKeyRec(*record, password) : nullptr;
}

bool selfIssued(const x509_certificate& certificate)
{
    const TBSCertificate& tbs = certificate.tbsCertificate;
    return TRVASNUtility::getDEREncoding(tbs.subject) == TRVASNUtility::getDEREncoding(tbs.issuer);
}

}  // namespace

int KMCMS_GetDefaultKeyItem(TRVKM_DB_HANDLE keyDbHandle, TRVKM_KeyItem** keyItem)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetDefaultKeyItem()");
    return itemOf<false>(
        keyDbHandle, true, keyItem, 0,
        [](TRVDBManager& manager) { return std::unique_ptr<TRVASNKeyRecord>(KMCMS_KeyDbGetDefaultKeyRec(manager)); },
        KMCMS_GetKeyItemFromKeyRec);
}

// The handle's kept item where the key table has not changed since it was
// built (the count is read inside the lookup's transaction, so no change
// comes between it and the record read); otherwise the record's item made
// and kept.
int KMCMS_GetKeyItemByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_KeyItem** keyItem)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyItemByLabel()");
    if (keyItem != nullptr)
        *keyItem = nullptr;
    const bool given = keyLabel != nullptr && keyItem != nullptr;
    return KMCMS_OnOpenDbEntry(keyDbHandle, given, [&](const KMCMSDBEntryHold& hold, TRVDBManager& manager,
                                                       const char* password) {
        KMCMSKeyItemCache* cache = DBList_getKeyItemCache(hold.entry());
        uint64_t changes = 0;
        const bool keeps = cache != nullptr && manager.getKeyChangeCount(changes);
        if (keeps && (*keyItem = cache->find(keyLabel, changes)) != nullptr)
            return 0;
        std::unique_ptr<TRVKM_KeyItem, void (*)(TRVKM_KeyItem*)> item(itemByLabel(manager, keyLabel, password),
                                                                      TRVKM_FreeKeyItem);
        if (!item)
            return int(TRVKM_ERR_KEY_GET_BY_LABEL);
        if (keeps)
            cache->keep(keyLabel, changes, *item);
        *keyItem = item.release();
        return 0;
    });
}

int KMCMS_GetReqKeyItemByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_ReqKeyItem** reqKeyItem)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetReqKeyItemByLabel()");
    return itemOf<true>(
        keyDbHandle, keyLabel != nullptr, reqKeyItem, TRVKM_ERR_KEY_GET_BY_LABEL,
        [&](TRVDBManager& manager) {
            return std::unique_ptr<TRVASNKeyPairRecord>(KMCMS_GetKeyPairByLabel(manager, keyLabel));
        },
        KMCMS_GetReqKeyItemFromKeyPairRec);
}

int KMCMS_GetKeyItemsByPublicKey(TRVKM_DB_HANDLE keyDbHandle, unsigned int publicKeyLen,
                                 const unsigned char* publicKey, TRVKM_KeyItemList** keyItemList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyItemsByPublicKey()");
    if (keyItemList != nullptr)
        *keyItemList = nullptr;
    const bool given = keyItemList != nullptr && (publicKey != nullptr || publicKeyLen == 0);
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char* password) {
        SubjectPublicKeyInfo key;
        TRVASNUtility::setDEREncoding(r_buffer_t(publicKey, publicKeyLen), key);
        std::unique_ptr<TRVASNKeyRecordContainer> found(
            manager.getKeyByIndex(TRVDBManager::KEY_SUBJECT_PUBLIC_KEY_INFO, key));
        KeyItemListBuilder list(TRVKM_FreeKeyItemList);
        for (unsigned int i = 0; found && i < found->size(); ++i) {
            if ((*found)[i] != nullptr)
                pushItem(list, *(*found)[i], password);
        }
        *keyItemList = list.release();
        return 0;
    });
}

int KMCMS_GetKeyItemListByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_KeyItemList** keyItemList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyItemListByLabel()");
    if (keyItemList != nullptr)
        *keyItemList = nullptr;
    const bool given = keyItemList != nullptr && keyLabel != nullptr;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char* password) {
        std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager, keyLabel));
        if (!record)
            return int(TRVKM_ERR_KEY_GET_BY_LABEL);
        KeyItemListBuilder list(TRVKM_FreeKeyItemList);
        pushItem(list, *record, password);
        // Root first, down to the key's direct issuer.
        std::unique_ptr<TRVASNKeyRecordContainer> chain(KMCMS_GetIssuerChain(manager, *record, nullptr));
        if (!chain && !selfIssued(record->getCertificate()))
            return int(TRVKM_ERR_FIND_ISSUER_CHAIN);
        for (unsigned int i = 0; chain && i < chain->size(); ++i) {
            if ((*chain)[i] != nullptr)
                pushItem(list, *(*chain)[i], password);
        }
        *keyItemList = list.release();
        return 0;
    });
}
