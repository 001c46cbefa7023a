// Setting the trusted flag and moving the default key.  Both rewrite the
// stored record; nothing is cached.
#include "trvkmtrustguard.h"

#include "trvasnkeyrecord.h"

#include <memory>

namespace {

// A flag change whose read failed carries the runtime's code.
int flagResult(int asnCode)
{
    return asnCode == 0 ? 0 : KMCMS_MapErrorCode(asnCode);
}

// Fetches the key record with the label, lets change (manager, record)
// alter the copy and writes the copy back when change gives 0.
template <class Change>
int rewriteKeyRecord(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, Change change)
{
    return KMCMS_OnOpenDb(keyDbHandle, keyLabel != nullptr, [&](TRVDBManager& manager, const char*) {
        std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager, keyLabel));
        if (!record)
            return int(TRVKM_ERR_KEY_GET_BY_LABEL);
        const int rc = change(manager, *record);
        if (rc == 0)
            manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, *record);
        return rc;
    });
}

}  // namespace

int KMCMS_SetTrustStatus(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL isTrusted)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_SetTrustStatus()");
    return rewriteKeyRecord(keyDbHandle, keyLabel, [&](TRVDBManager&, TRVASNKeyRecord& record) {
        return flagResult(KMCMS_SetIsTrusted(record, isTrusted));
    });
}

int KMCMS_SetDefaultKeyByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_SetDefaultKeyByLabel()");
    return rewriteKeyRecord(keyDbHandle, keyLabel, [](TRVDBManager& manager, TRVASNKeyRecord& record) {
        // The default flag counts only beside a private key.
        if (!KMCMS_IsEncryptedPrivateKeyInfoPresent(record))
            return int(TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL);
        const int rc = flagResult(KMCMS_SetIsDefault(record, 1));
        if (rc == 0)
            KMCMS_KeyDbTurnOffDefault(manager);
        return rc;
    });
}
