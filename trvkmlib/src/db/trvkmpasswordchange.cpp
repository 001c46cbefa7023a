// Changing a key database's password: the file store's password first,
// then every private key of the key and request tables re-encrypted, all
// of it one transaction of the database.  A process killed at any moment
// leaves either the old password with every key under it or the new one
// with every key under it; no other thread's operation on the database
// comes between (the handles' passwords change with the commit).
//
// A pass that fails is rolled back as the change always was: the store's
// password back, then exactly the keys the failed passes re-encrypted (none
// when they re-encrypted none); its result says whether that worked.
// Either way the transaction is then undone, so the files keep exactly
// what they held before.
#include "trvkmkeydb.h"
#include "trvkmopendb.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"

#include <memory>

namespace {

// Both password buffers of a pass.
struct PassPasswords {
    TRVBuffer from;
    TRVBuffer to;
};

void reencrypt(EncryptedPrivateKeyInfo& key, const PassPasswords& passwords)
{
    PrivateKeyInfo clear(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(key, passwords.from, clear);
    KMCMS_GetEncryptedPrivateKeyInfo(clear, passwords.to, key);
}

// The pass over one table.  Key answers the record's private key or null,
// update writes the record back.
template <class Record, class Next, class Key, class Update>
int runPass(TRVDBIterator* made, const char* fromPassword, const char* toPassword, int limit, int* count,
            Next next, Key keyOf, Update update)
{
    int done = 0;
    const int rc = KMCMS_Guarded([&] {
        std::unique_ptr<TRVDBIterator> iterator(made);
        if (!iterator)
            throw std::bad_alloc();
        const PassPasswords passwords {TRVKRYUtility::getPasswordAsBuffer(fromPassword),
                                       TRVKRYUtility::getPasswordAsBuffer(toPassword)};
        while (limit <= 0 || done < limit) {
            std::unique_ptr<Record> record(next(*iterator));
            if (!record)
                break;
            EncryptedPrivateKeyInfo* key = keyOf(*record);
            if (key == nullptr)
                continue;
            reencrypt(*key, passwords);
            update(*record);
            ++done;
        }
        return 0;
    });
    if (count != nullptr)
        *count = done;
    return rc == TRVKM_ERR_UNKNOWN ? int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION) : rc;
}

int keyPass(TRVDBManager& manager, const char* from, const char* to, int limit, int* count)
{
    return KMCMS_KeyDbUpdateEPKIWithNewPwd(manager, from, to, limit, count);
}

int requestPass(TRVDBManager& manager, const char* from, const char* to, int limit, int* count)
{
    return KMCMS_ReqKeyDbUpdateEPKIWithNewPwd(manager, from, to, limit, count);
}

r_buffer_t bytesOf(const TRVBuffer& buffer)
{
    return r_buffer_t(buffer.getValue(), buffer.getLength());
}

// Back to the old password: the store's, then the keys the passes moved.
int rollBack(TRVDBManager& manager, const char* oldPassword, const char* newPassword, long oldExpireTime,
             int keyCount, int requestCount, int failure)
{
    const TRVBuffer oldBytes = TRVKRYUtility::getPasswordAsBuffer(oldPassword);
    const TRVBuffer newBytes = TRVKRYUtility::getPasswordAsBuffer(newPassword);
    manager.setDBPassword(bytesOf(newBytes), bytesOf(oldBytes), oldExpireTime);
    bool restored = true;
    if (requestCount > 0) {
        int back = 0;
        restored = requestPass(manager, newPassword, oldPassword, requestCount, &back) == 0 && back == requestCount;
    }
    if (keyCount > 0) {
        int back = 0;
        restored = keyPass(manager, newPassword, oldPassword, keyCount, &back) == 0 && back == keyCount && restored;
    }
    return restored ? failure : int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
}

// Both passes forward; a failure rolls back.
int runPasses(TRVDBManager& manager, const char* oldPassword, const char* newPassword, long oldExpireTime)
{
    int keyCount = 0;
    int rc = keyPass(manager, oldPassword, newPassword, 0, &keyCount);
    if (rc != 0)
        return rollBack(manager, oldPassword, newPassword, oldExpireTime, keyCount, 0, rc);
    if (!manager.isKeyPairEnabled())
        return 0;
    int requestCount = 0;
    rc = requestPass(manager, oldPassword, newPassword, 0, &requestCount);
    if (rc != 0)
        return rollBack(manager, oldPassword, newPassword, oldExpireTime, keyCount, requestCount, rc);
    return 0;
}

int change(const KMCMSKeyDbNames& names, const char* oldPassword, const char* newPassword, long newExpireTime,
           long* oldExpireTime)
{
    std::unique_ptr<TRVDBManager> manager;
    const int connected = KMCMS_ConnectKeyDbManager(names.full, oldPassword, 0, manager);
    // Held by another process: said as such, whatever the password.
    if (connected != 0)
        return connected == TRVKM_ERR_DATABASE_OPEN ? connected : int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    KMCMSTransaction transaction(*manager);
    *oldExpireTime = manager->getDBPasswordExpirationTime();
    const TRVBuffer oldBytes = TRVKRYUtility::getPasswordAsBuffer(oldPassword);
    const TRVBuffer newBytes = TRVKRYUtility::getPasswordAsBuffer(newPassword);
    manager->setDBPassword(bytesOf(oldBytes), bytesOf(newBytes), newExpireTime);
    const int rc = runPasses(*manager, oldPassword, newPassword, *oldExpireTime);
    if (rc != 0)
        return rc;  // the transaction undone with the scope
    // Handles opened on the database wrap new keys under the new password
    // from the commit on: no operation of theirs runs before it.
    DBList_setKeyDbPwd(names.full, newPassword);
    try {
        transaction.commit();
    } catch (...) {
        DBList_setKeyDbPwd(names.full, oldPassword);
        throw;
    }
    return 0;
}

}  // namespace

int KMCMS_KeyDbUpdateEPKIWithNewPwd(TRVDBManager& manager, const char* fromPassword, const char* toPassword,
                                    int limit, int* count)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_KeyDbUpdateEPKIWithNewPwd()");
    if (fromPassword == nullptr || toPassword == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return runPass<TRVASNKeyRecord>(
        manager.getKeyIterator(), fromPassword, toPassword, limit, count,
        [&](TRVDBIterator& iterator) { return manager.getKeyNextRecord(iterator); },
        [](TRVASNKeyRecord& record) { return record.getEncryptedPrivateKeyInfo(); },
        [&](TRVASNKeyRecord& record) { manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, record); });
}

int KMCMS_ReqKeyDbUpdateEPKIWithNewPwd(TRVDBManager& manager, const char* fromPassword, const char* toPassword,
                                       int limit, int* count)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ReqKeyDbUpdateEPKIWithNewPwd()");
    if (fromPassword == nullptr || toPassword == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return runPass<TRVASNKeyPairRecord>(
        manager.getKeyPairIterator(), fromPassword, toPassword, limit, count,
        [&](TRVDBIterator& iterator) { return manager.getKeyPairNextRecord(iterator); },
        [](TRVASNKeyPairRecord& record) { return &record.getKeyPair().privateKeyInfo; },
        [&](TRVASNKeyPairRecord& record) { manager.updateKeyPairByIndex(TRVDBManager::KEY_PAIR_RECORD_ID, record); });
}

int KMCMS_ChangeKeyDbPwd(const char* name, const char* oldPassword, const char* newPassword, long newExpireTime,
                         long* oldExpireTime)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ChangeKeyDbPwd()");
    if (name == nullptr || oldPassword == nullptr || newPassword == nullptr || oldExpireTime == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    const int rc = KMCMS_Guarded([&] {
        KMCMSKeyDbNames names;
        const int named = KMCMS_GetKeyDbNames(name, names);
        return named != 0 ? named : change(names, oldPassword, newPassword, newExpireTime, oldExpireTime);
    });
    return rc == TRVKM_ERR_UNKNOWN ? int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION) : rc;
}
