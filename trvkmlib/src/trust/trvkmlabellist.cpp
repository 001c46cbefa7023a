// Label lists of a key database: every label of the key or request table,
// the labels of the trusted records, and the label of the private key that
// comes last.  Each new node goes to the front, so a list runs in the
// reverse of the table's order.
#include "trvkmrequest.h"
#include "trvkmtrustguard.h"

#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"

#include <memory>

namespace {

typedef KMCMSListBuilder<TRVKM_LabelList> LabelListBuilder;

void pushLabel(LabelListBuilder& list, const TRVASNLabelString& label)
{
    // The node first: a copy made before it could not be released.
    TRVKM_LabelList& node = list.pushFront();
    node.keyLabel = KMCMS_GetStringFromTRVASNLabelString(label);
}

// Reads records with next until it gives none; visit sees each one.
template <class Next, class Visit>
void forEachRecord(TRVDBIterator* made, Next next, Visit visit)
{
    std::unique_ptr<TRVDBIterator> iterator(made);
    if (!iterator)
        throw std::bad_alloc();
    for (;;) {
        auto record = next(*iterator);
        if (!record)
            return;
        visit(*record);
    }
}

void pushKeyLabels(TRVDBManager& manager, LabelListBuilder& list, bool trustedOnly)
{
    forEachRecord(
        manager.getKeyIterator(),
        [&](TRVDBIterator& at) { return std::unique_ptr<TRVASNKeyRecord>(manager.getKeyNextRecord(at)); },
        [&](const TRVASNKeyRecord& record) {
            if (!trustedOnly || KMCMS_GetIsTrusted(record))
                pushLabel(list, record.label);
        });
}

void pushKeyPairLabels(TRVDBManager& manager, LabelListBuilder& list)
{
    forEachRecord(
        manager.getKeyPairIterator(),
        [&](TRVDBIterator& at) { return std::unique_ptr<TRVASNKeyPairRecord>(manager.getKeyPairNextRecord(at)); },
        [&](const TRVASNKeyPairRecord& record) { pushLabel(list, record.label); });
}

template <class Push>
int labelList(TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList, Push push)
{
    if (labelList != nullptr)
        *labelList = nullptr;
    return KMCMS_OnOpenDb(keyDbHandle, labelList != nullptr, [&](TRVDBManager& manager, const char*) {
        LabelListBuilder list(TRVKM_FreeLabelList);
        push(manager, list);
        *labelList = list.release();
        return 0;
    });
}

// A private manager of the file for one look; any failure gives null.
template <class Result, class Look>
Result* lookInFile(const char* keyDbFileName, const char* password, Look look)
{
    if (keyDbFileName == nullptr || password == nullptr)
        return nullptr;
    try {
        std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(keyDbFileName, password, 1));
        return manager ? look(*manager) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

int KMCMS_GetKeyDbLabelList(TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyDbLabelList()");
    return ::labelList(keyDbHandle, labelList,
                       [](TRVDBManager& manager, LabelListBuilder& list) { pushKeyLabels(manager, list, false); });
}

int KMCMS_GetReqKeyDbLabelList(TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetReqKeyDbLabelList()");
    return ::labelList(keyDbHandle, labelList, [&](TRVDBManager& manager, LabelListBuilder& list) {
        // Not the store's table: whether the request file was there at opening.
        const KMCMSDBEntryHold hold(keyDbHandle);
        if (DBList_getReqPresent(hold.entry()))
            pushKeyPairLabels(manager, list);
    });
}

TRVKM_LabelList* KMCMS_GetKeyDbTrustCaLabelList(const char* keyDbFileName, const char* password)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyDbTrustCaLabelList()");
    return lookInFile<TRVKM_LabelList>(keyDbFileName, password, [](TRVDBManager& manager) {
        LabelListBuilder list(TRVKM_FreeLabelList);
        pushKeyLabels(manager, list, true);
        return list.release();
    });
}

char* KMCMS_GetKeyDbFirstPrivKeyLabel(const char* keyDbFileName, const char* password)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyDbFirstPrivKeyLabel()");
    return lookInFile<char>(keyDbFileName, password, [](TRVDBManager& manager) -> char* {
        std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetFirstPrivateKeyRecord(manager));
        return record ? KMCMS_GetStringFromTRVASNLabelString(record->label) : nullptr;
    });
}
