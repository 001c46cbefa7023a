// Changing a key database's password: the file store's password first,
// then every private key of the key and request tables re-encrypted.
//
// A pass leaves a key that already opens with the target password as it
// is, so a change that a crash interrupted can be run again: when the old
// password no longer opens the database but the new one does, the passes
// run to the end.  A rollback restores exactly the keys the failed pass
// re-encrypted, and none when it re-encrypted none.
#include "trvkmkeydb.h"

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

bool opensWith(const EncryptedPrivateKeyInfo& key, const TRVBuffer& password)
{
    try {
        PrivateKeyInfo clear(ASN_SENSITIVE);
        KMCMS_GetPrivateKeyInfo(key, password, clear);
        return true;
    } catch (const TRVException&) {
        return false;
    }
}

// Re-encrypts the key in place; false when it is under the target already.
bool reencrypt(EncryptedPrivateKeyInfo& key, const PassPasswords& passwords)
{
    if (opensWith(key, passwords.to))
        return false;
    PrivateKeyInfo clear(ASN_SENSITIVE);
    KMCMS_GetPrivateKeyInfo(key, passwords.from, clear);
    KMCMS_GetEncryptedPrivateKeyInfo(clear, passwords.to, key);
    return true;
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
            if (key == nullptr || !reencrypt(*key, passwords))
                continue;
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

// Both passes forward; a failure rolls back unless the store's password
// was changed by an earlier, interrupted run.
int runPasses(TRVDBManager& manager, const char* oldPassword, const char* newPassword, long oldExpireTime,
              bool resumed)
{
    int keyCount = 0;
    int rc = keyPass(manager, oldPassword, newPassword, 0, &keyCount);
    if (rc != 0)
        return resumed ? rc : rollBack(manager, oldPassword, newPassword, oldExpireTime, keyCount, 0, rc);
    if (!manager.isKeyPairEnabled())
        return 0;
    int requestCount = 0;
    rc = requestPass(manager, oldPassword, newPassword, 0, &requestCount);
    if (rc != 0 && !resumed)
        return rollBack(manager, oldPassword, newPassword, oldExpireTime, keyCount, requestCount, rc);
    return rc;
}

// One of the database's files alone (the others named absent), so that
// the file store's password can be finished file by file.
TRVDBManager* connectOneFile(const KMCMSKeyDbNames& names, int which, const char* password)
{
    static const char absent[] = ".trvkm-absent";
    const size_t base = std::strlen(names.base);
    const char* extensions[] = {names.extension, names.req + base, names.crl + base};
    for (int i = 0; i < 3; ++i) {
        if (i != which)
            extensions[i] = absent;
    }
    const TRVBuffer secret = TRVKRYUtility::getPasswordAsBuffer(password);
    return TRVDBManager::connectDB(TRVDBConnectInfo::FILE(
        TRVConstString(names.base), r_buffer_t(secret.getValue(), secret.getLength()),
        TRVDBConnectInfo::CONNECTTYPE_OPEN, TRVDBConnectInfo::ACCESSMODE_UPDATE, KMCMS_GetAlgorithmFactory(),
        TRVConstString(extensions[0]), TRVConstString(extensions[1]), TRVConstString(extensions[2])));
}

bool fileOpensWith(const KMCMSKeyDbNames& names, int which, const char* password)
{
    return KMCMS_Guarded([&] {
               delete connectOneFile(names, which, password);
               return 0;
           }) == 0;
}

// A change killed while the file store changed the password of its files
// leaves some under the new password and the rest under the old: those
// are moved on.  True when every file is under the new password after.
bool finishFilePasswords(const KMCMSKeyDbNames& names, const char* oldPassword, const char* newPassword,
                         long newExpireTime)
{
    const char* paths[] = {names.full, names.req, names.crl};
    bool underOld[3] = {false, false, false};
    bool anyNew = false;
    for (int i = 0; i < 3; ++i) {
        if (!KMCMS_FilePresent(paths[i]) || fileOpensWith(names, i, newPassword)) {
            anyNew = anyNew || KMCMS_FilePresent(paths[i]);
            continue;
        }
        underOld[i] = fileOpensWith(names, i, oldPassword);
        if (!underOld[i])
            return false;
    }
    if (!anyNew)
        return false;
    const TRVBuffer oldBytes = TRVKRYUtility::getPasswordAsBuffer(oldPassword);
    const TRVBuffer newBytes = TRVKRYUtility::getPasswordAsBuffer(newPassword);
    for (int i = 0; i < 3; ++i) {
        if (underOld[i]) {
            std::unique_ptr<TRVDBManager> manager(connectOneFile(names, i, oldPassword));
            manager->setDBPassword(bytesOf(oldBytes), bytesOf(newBytes), newExpireTime);
        }
    }
    return true;
}

// Whether an earlier change was interrupted after the file store took the
// new password: the old one opens no more, the new one (now) does.
bool interrupted(const KMCMSKeyDbNames& names, const char* oldPassword, const char* newPassword, long newExpireTime)
{
    if (KMCMS_ConnectKeyDbCode(names.full, oldPassword, 0) != TRVKM_ERR_DATABASE_INVALID_PASSWORD)
        return false;
    return KMCMS_ConnectKeyDbCode(names.full, newPassword, 0) == 0 ||
           finishFilePasswords(names, oldPassword, newPassword, newExpireTime);
}

int change(const KMCMSKeyDbNames& names, const char* oldPassword, const char* newPassword, long newExpireTime,
           long* oldExpireTime)
{
    const bool resumed = interrupted(names, oldPassword, newPassword, newExpireTime);
    std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(names.full, resumed ? newPassword : oldPassword, 0));
    *oldExpireTime = manager->getDBPasswordExpirationTime();
    if (resumed) {
        manager->setDBPasswordExpirationTime(newExpireTime);
    } else {
        const TRVBuffer oldBytes = TRVKRYUtility::getPasswordAsBuffer(oldPassword);
        const TRVBuffer newBytes = TRVKRYUtility::getPasswordAsBuffer(newPassword);
        manager->setDBPassword(bytesOf(oldBytes), bytesOf(newBytes), newExpireTime);
    }
    // From here on the files open with the new password only.
    DBList_setKeyDbPwd(names.full, newPassword);
    const int rc = runPasses(*manager, oldPassword, newPassword, *oldExpireTime, resumed);
    if (rc != 0 && !resumed)
        DBList_setKeyDbPwd(names.full, oldPassword);
    return rc;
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
