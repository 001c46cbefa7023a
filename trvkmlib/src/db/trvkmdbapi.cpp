// The public key-database functions: trace scope, argument checks and
// password copies (wiped on every way out) around the operations.
#include "trvkmkeydb.h"

#include "trvdbmanager.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// A password that reads an existing database: short ones are copied,
// longer ones resolved to the form that opens it (the manager that opened
// it kept in opened, so that the operation's own open shares its tables).
int resolvePassword(const char* name, const char* password, KMCMSPassword& real,
                    std::unique_ptr<TRVDBManager>& opened)
{
    // Counted in bytes: "password" has 8 and is copied as it stands, "password1" has 9 and is
    // resolved. For a short one opened stays null, which TRVKM_OpenKeyDb() relies on to tell the
    // two cases apart.
    if (std::strlen(password) < 9) {
        real.copy(password);
        return 0;
    }
    // Writes the resolved form straight into the buffer of real, so no further copy of it is left
    // to wipe here.
    return KMCMS_ResolvePassword(name, password, real.text(), KMCMSPassword::SIZE, opened);
}

int resolvePassword(const char* name, const char* password, KMCMSPassword& real)
{
    std::unique_ptr<TRVDBManager> opened;
    // For callers with no use for the manager: it is destroyed on return, before the caller's own
    // operation starts.
    return resolvePassword(name, password, real, opened);
}

int removeIfPresent(const char* path)
{
    if (!KMCMS_FilePresent(path))
        return 0;
    // The file may vanish between the test and the unlink; ENOENT then counts as removed, since
    // the file is gone either way. errno is read only after unlink() has failed.
    return unlink(path) == 0 || errno == ENOENT ? 0 : int(TRVKM_ERR_FILE_REMOVE);
}

}  // namespace

int TRVKM_CreateNewKeyDb(const char* keyDbFileName, const char* keyDbPwd, long expireTime,
                         TRVKM_DB_HANDLE* keyDbHandle)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_CreateNewKeyDb(const char* keyDbFileName, const char* keyDbPwd, long expireTime, "
                        "TRVKM_DB_HANDLE* keyDbHandle)");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr || keyDbHandle == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    KMCMSPassword password;
    // Copied whatever its length: there is no database yet against which a longer password could
    // be resolved.
    password.copy(keyDbPwd);
    return KMCMS_CreateNewKeyDb(keyDbFileName, password.text(), expireTime, keyDbHandle);
}

int TRVKM_OpenKeyDb(const char* keyDbFileName, const char* keyDbPwd, TRVKM_DB_HANDLE* keyDbHandle)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_OpenKeyDb(const char* keyDbFileName, const char* keyDbPwd, "
                        "TRVKM_DB_HANDLE* keyDbHandle)");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr || keyDbHandle == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *keyDbHandle = 0;
    KMCMSPassword password;
    // Declared out here so that the manager lives past the open below.
    std::unique_ptr<TRVDBManager> opened;
    const int rc = resolvePassword(keyDbFileName, keyDbPwd, password, opened);
    if (rc != 0)
        return rc;
    // A password of 8 bytes or fewer has not been tried before this call. opened is null for it,
    // so a wrong one comes back as TRVKM_ERR_DATABASE_INVALID_PASSWORD, unchanged.
    const int open = KMCMS_OpenKeyDb(keyDbFileName, password.text(), keyDbHandle);
    // A password changed by another thread between the two: refused as the
    // resolution refuses a password that opens nothing.
    return open == TRVKM_ERR_DATABASE_INVALID_PASSWORD && opened ? int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION) : open;
}

int TRVKM_OpenReqKeyDb(const char* reqDbFileName, const char* keyDbPwd, TRVKM_DB_HANDLE* keyDbHandle)
{
    char keyDbFileName[TRVKM_MAX_FILENAME + 1];
    // When no name can be derived, TRVKM_OpenKeyDb() is not reached and *keyDbHandle keeps its old
    // value.
    const int rc = KMUTL_GetDerivedFileName(keyDbFileName, reqDbFileName, ".kdb");
    return rc != 0 ? rc : TRVKM_OpenKeyDb(keyDbFileName, keyDbPwd, keyDbHandle);
}

int TRVKM_CloseKeyDb(const TRVKM_DB_HANDLE keyDbHandle)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_CloseKeyDb(const TRVKM_DB_HANDLE)");
    return KMCMS_CloseKeyDb(keyDbHandle);
}

TRVKM_BOOL TRVKM_IsFilePresent(const char* fileName)
{
    return KMCMS_FilePresent(fileName) ? 1 : 0;
}

int TRVKM_RemoveKeyDb(const char* keyDbFileName)
{
    if (keyDbFileName == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    KMCMSKeyDbNames names;
    const int rc = KMCMS_GetKeyDbNames(keyDbFileName, names);
    if (rc != 0)
        return rc;
    // Every present file is tried; one that stays makes the result 84.  The
    // store's log goes too, so that a database made again under the name
    // starts without it.
    const int key = removeIfPresent(names.full);
    const int req = removeIfPresent(names.req);
    const int crl = removeIfPresent(names.crl);
    const int log = removeIfPresent(names.log);
    // The first failure in the order of removal is returned. All four removals fail with the same
    // code, so the result does not tell which file stayed. A password stash file is not among the
    // four.
    return key != 0 ? key : req != 0 ? req : crl != 0 ? crl : log;
}

int TRVKM_GetReqDbFileName(const char* keyDbFileName, char* fileName)
{
    return KMUTL_GetDerivedFileName(fileName, keyDbFileName, ".rdb");
}

int TRVKM_GetCrlDbFileName(const char* keyDbFileName, char* fileName)
{
    return KMUTL_GetDerivedFileName(fileName, keyDbFileName, ".crl");
}

int TRVKM_GetKeyDbPwdStashFileName(const char* keyDbFileName, char* fileName)
{
    return KMUTL_GetDerivedFileName(fileName, keyDbFileName, ".sth");
}

int TRVKM_GetKeyDbPwdExpireTime(const char* keyDbFileName, const char* keyDbPwd, long* expireTime)
{
    if (keyDbFileName == nullptr || keyDbPwd == nullptr || expireTime == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    KMCMSPassword password;
    const int rc = resolvePassword(keyDbFileName, keyDbPwd, password);
    if (rc != 0)
        return rc;
    return KMCMS_GetKeyDbPwdExpireTime(keyDbFileName, password.text(), expireTime);
}

int TRVKM_ChangeKeyDbPwd(const char* keyDbFileName, const char* oldKeyDbPwd, const char* newKeyDbPwd,
                         long newExpireTime)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_ChangeKeyDbPwd(const char* keyDbFileName, const char* oldKeyDbPwd, "
                        "const char* newKeyDbPwd, long newExpireTime)");
    if (keyDbFileName == nullptr || oldKeyDbPwd == nullptr || newKeyDbPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    // Tested before the passwords, so a missing file gets its own code instead of a password
    // error.
    if (!TRVKM_IsFilePresent(keyDbFileName))
        return TRVKM_ERR_KEYDB_NOT_EXIST;
    KMCMSPassword newPassword;
    // Not resolved, whatever its length: the new password does not open the database yet. Only the
    // old one goes through resolvePassword().
    newPassword.copy(newKeyDbPwd);
    KMCMSPassword oldPassword;
    // Lives until the function returns, so that the password change can still share the tables of
    // the manager that resolved the old password.
    std::unique_ptr<TRVDBManager> opened;
    const int resolved = resolvePassword(keyDbFileName, oldKeyDbPwd, oldPassword, opened);
    if (resolved != 0)
        return resolved;
    // Filled by the call below and dropped: this function has no parameter to hand it back
    // through.
    long oldExpireTime = 0;
    return KMCMS_ChangeKeyDbPwd(keyDbFileName, oldPassword.text(), newPassword.text(), newExpireTime, &oldExpireTime);
}
