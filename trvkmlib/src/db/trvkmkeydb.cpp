// Key database life cycle: create, open, close, one-off connections and
// the resolution of long passwords that a database was sealed with cut to
// their first 8 or 32 characters.
#include "trvkmkeydb.h"
#include "trvkmdefaultca.h"

#include "trvasnexception.h"
#include "trvdbconnectinfo.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where long has 64 bits, 2147483648 is a legal argument but one past the int32_t maximum, so
// createWithDefaults refuses it before any file is made. Negative values pass this test;
// createEmpty then simply sets no expiry.
bool fitsExpiry(long expireTime)
{
    return expireTime >= std::numeric_limits<int32_t>::min() && expireTime <= std::numeric_limits<int32_t>::max();
}

// On success the entry added to the list takes over the manager and the files are kept. On
// failure, by code or by exception, the manager is closed and the files recorded in created are
// removed, the latter by its destructor if an exception left it unkept.
int createEmpty(const char* password, long expireTime, TRVKM_DB_HANDLE* handle,
                const KMCMSKeyDbNames& names, KMCMSCreatedFiles& created)
{
    // A leftover request or CRL file refuses the create just as the key file does. Nothing has
    // been noted yet, so returning here removes nothing.
    if (KMCMS_FilePresent(names.full) || KMCMS_FilePresent(names.req) || KMCMS_FilePresent(names.crl))
        return int(TRVKM_ERR_DATABASE_ALREADY_EXISTS);
    // Declared after the record of created files, so the manager closes
    // them before a failure removes them.
    std::unique_ptr<TRVDBManager> manager(
        TRVDBManager::connectDB(KMCMS_ConnectInfo(names, password, TRVDBConnectInfo::CONNECTTYPE_CREATE)));
    // Device and inode are recorded as soon as the connect has made the files, because each later
    // step can fail and remove() unlinks only what still matches this record.
    created.note();
    if (expireTime > 0)
        manager->setDBPasswordExpirationTime(expireTime);
    // Companion presence is asked again here, after the connect: the test at the top found
    // neither, so a true flag now means the file has appeared since.
    const int rc = DBList_add(names.full, password, expireTime, names.req, names.crl,
                              KMCMS_FilePresent(names.req), KMCMS_FilePresent(names.crl), manager.get(), handle);
    if (rc == 0) {
        // The list entry now refers to the manager, so it must not be deleted when this scope
        // ends.
        manager.release();
        created.keep();
    } else {
        // The same order as unwinding gives: the store is closed first, then its files are
        // unlinked.
        manager.reset();
        created.remove();
    }
    return rc;
}

// The record of created files lives here rather than in createEmpty, because inserting the default
// certificates can still fail after the empty database is complete, and the files must then go as
// well.
int createWithDefaults(const char* name, const char* password, long expireTime, TRVKM_DB_HANDLE* handle,
                       bool withDefaults)
{
    if (name == nullptr || password == nullptr || handle == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *handle = 0;
    if (!fitsExpiry(expireTime))
        return TRVKM_ERR_PARAMETER;
    KMCMSKeyDbNames names;
    int rc = KMCMS_GetKeyDbNames(name, names);
    if (rc != 0)
        return rc;
    // It keeps a reference to names, not a copy, so names has to be declared first and outlive it.
    KMCMSCreatedFiles created(names);
    // An exception leaves createEmpty with the manager already closed and becomes a code here;
    // created is then still unkept, and its destructor removes the files on return.
    rc = KMCMS_Guarded([&] { return createEmpty(password, expireTime, handle, names, created); });
    if (rc != 0 || !withDefaults)
        return rc;
    rc = KMCMS_InsertDefaultTrustCACertificates(*handle);
    if (rc != 0) {
        // The handle is closed before the files are removed, and zeroed so that the caller does
        // not hold a closed one. The remove() works although createEmpty called keep(), since it
        // goes by the recorded files and not by the kept flag.
        KMCMS_CloseKeyDb(*handle);
        *handle = 0;
        created.remove();
    }
    return rc;
}

// Opens the database for one operation; 0 and the manager, or the
// key-management code of the failure.
int connectForOperation(const char* name, const char* password, unsigned char checkExpiry,
                        std::unique_ptr<TRVDBManager>& result)
{
    // The argument checks sit inside the guard too, so callers get a code on every path. The
    // result is assigned last, which leaves the caller's pointer untouched on failure.
    return KMCMS_Guarded([&] {
        if (name == nullptr || password == nullptr)
            return int(TRVKM_ERR_NULL_PARAMETER);
        KMCMSKeyDbNames names;
        const int rc = KMCMS_GetKeyDbNames(name, names);
        if (rc != 0)
            return rc;
        if (!KMCMS_FilePresent(names.full))
            return int(TRVKM_ERR_KEYDB_NOT_EXIST);
        std::unique_ptr<TRVDBManager> manager(
            TRVDBManager::connectDB(KMCMS_ConnectInfo(names, password, TRVDBConnectInfo::CONNECTTYPE_OPEN)));
        // The expiry time is read through the manager, so this can only be asked once the password
        // has opened the database. A time of 0 or less means no expiry.
        if (checkExpiry && manager->getDBPasswordExpirationTime() > 0 && manager->hasDBPasswordExpired())
            return int(TRVKM_ERR_PASSWORD_EXPIRATION_TIME);
        result = std::move(manager);
        return 0;
    });
}

// 0 when the database opens with the password, 6 when it cannot be
// opened at all (held by another process), else the code a caller of
// KMCMS_ConnectKeyDb sees for the failure (1 reported as 19).
// The manager that opened it is kept.
int tryPassword(const char* name, const char* password, std::unique_ptr<TRVDBManager>& opened)
{
    // Expiry is not checked: an expired password is still the one that opens the database.
    const int rc = connectForOperation(name, password, 0, opened);
    if (rc == 0 || rc == TRVKM_ERR_DATABASE_OPEN)
        return rc;
    return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
}

}  // namespace

// Anything stat can reach counts, a directory included. Links are followed, so a dangling one
// counts as absent.
bool KMCMS_FilePresent(const char* path)
{
    struct stat status;
    return path != nullptr && stat(path, &status) == 0;
}

// The full path comes first because every other name is derived from it: /db/a.kdb gives
// /db/a.rdb, /db/a.crl and /db/a.kdb.wal. The first failure stops the chain and leaves the later
// buffers unset, so names may be used only after a 0.
int KMCMS_GetKeyDbNames(const char* name, KMCMSKeyDbNames& names)
{
    int rc = KMCMS_GetFullPathName(names.full, name);
    if (rc == 0)
        rc = KMCMS_GetBaseName(names.base, names.full);
    if (rc == 0)
        rc = KMCMS_GetExtensionName(names.extension, names.full);
    if (rc == 0)
        rc = KMUTL_GetDerivedFileName(names.req, names.full, ".rdb");
    if (rc == 0)
        rc = KMUTL_GetDerivedFileName(names.crl, names.full, ".crl");
    // The log buffer has room for the longest full name, the four characters of the suffix and the
    // terminator, so this cannot cut.
    if (rc == 0)
        std::snprintf(names.log, sizeof names.log, "%s.wal", names.full);
    return rc;
}

// Adding the base length to a companion's name gives its extension, which relies on both names
// starting with the base. For keys.rdb the base keys has 4 characters, and keys.rdb.rdb from
// offset 4 is .rdb.rdb.
TRVDBConnectInfo::FILE KMCMS_ConnectInfo(const KMCMSKeyDbNames& names, const char* password,
                                         TRVDBConnectInfo::ConnectType type)
{
    // The store names each file base name + extension; the companions'
    // extensions are taken from their derived names, so a key file named
    // keys.rdb keeps its request file keys.rdb.rdb apart from itself.
    const size_t base = std::strlen(names.base);
    const TRVBuffer secret = TRVKRYUtility::getPasswordAsBuffer(password);
    return TRVDBConnectInfo::FILE(TRVConstString(names.base), r_buffer_t(secret.getValue(), secret.getLength()),
                                  type, TRVDBConnectInfo::ACCESSMODE_UPDATE, KMCMS_GetAlgorithmFactory(),
                                  TRVConstString(names.extension), TRVConstString(names.req + base),
                                  TRVConstString(names.crl + base));
}

int KMCMS_CreateEmptyNewKeyDb(const char* name, const char* password, long expireTime, TRVKM_DB_HANDLE* handle)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_CreateEmptyNewKeyDb()");
    return createWithDefaults(name, password, expireTime, handle, false);
}

int KMCMS_CreateNewKeyDb(const char* name, const char* password, long expireTime, TRVKM_DB_HANDLE* handle)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_CreateNewKeyDb()");
    return createWithDefaults(name, password, expireTime, handle, true);
}

int KMCMS_InsertDefaultTrustCACertificates(TRVKM_DB_HANDLE handle)
{
    // The hold lasts until the function returns, so the entry stays held while the certificates
    // are inserted.
    KMCMSDBEntryHold hold(handle);
    if (hold.manager() == nullptr)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    return KMCMS_InsertDefaultTrustCACert(*hold.manager());
}

int KMCMS_OpenKeyDb(const char* name, const char* password, TRVKM_DB_HANDLE* handle)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_OpenKeyDb()");
    if (name == nullptr || password == nullptr || handle == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *handle = 0;
    return KMCMS_Guarded([&] {
        KMCMSKeyDbNames names;
        const int rc = KMCMS_GetKeyDbNames(name, names);
        if (rc != 0)
            return rc;
        // Sampled before the connect, so the flags passed to DBList_add describe the files as they
        // were found; createEmpty samples after its connect instead.
        const bool reqPresent = KMCMS_FilePresent(names.req);
        const bool crlPresent = KMCMS_FilePresent(names.crl);
        if (!KMCMS_FilePresent(names.full))
            return int(TRVKM_ERR_KEYDB_NOT_EXIST);
        std::unique_ptr<TRVDBManager> manager(
            TRVDBManager::connectDB(KMCMS_ConnectInfo(names, password, TRVDBConnectInfo::CONNECTTYPE_OPEN)));
        const int32_t expiry = manager->getDBPasswordExpirationTime();
        if (expiry > 0 && manager->hasDBPasswordExpired())
            return int(TRVKM_ERR_PASSWORD_EXPIRATION_TIME);
        const int added = DBList_add(names.full, password, expiry, names.req, names.crl, reqPresent, crlPresent,
                                     manager.get(), handle);
        // If the entry was not added, the manager stays owned here and is closed on return.
        if (added == 0)
            manager.release();
        return added;
    });
}

int KMCMS_CloseKeyDb(TRVKM_DB_HANDLE handle)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_CloseKeyDb()");
    if (handle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    // Any result of DBList_delete is ignored: a nonzero handle gives 0 unless an exception is
    // thrown.
    return KMCMS_Guarded([&] {
        DBList_delete(handle);
        return 0;
    });
}

// Reports failure by throwing, with the code inside the exception, so the result is never null.
// The caller owns the returned manager.
TRVDBManager* KMCMS_ConnectKeyDb(const char* name, const char* password, unsigned char checkExpiry)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ConnectKeyDb()");
    std::unique_ptr<TRVDBManager> manager;
    const int rc = connectForOperation(name, password, checkExpiry, manager);
    if (rc != 0)
        throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, rc, "");
    return manager.release();
}

int KMCMS_ConnectKeyDbCode(const char* name, const char* password, unsigned char checkExpiry)
{
    std::unique_ptr<TRVDBManager> manager;
    return connectForOperation(name, password, checkExpiry, manager);
}

int KMCMS_ConnectKeyDbManager(const char* name, const char* password, unsigned char checkExpiry,
                              std::unique_ptr<TRVDBManager>& manager)
{
    return connectForOperation(name, password, checkExpiry, manager);
}

int KMCMS_DetectRealPassword(const char* name, const char* password, char* realPassword,
                             unsigned int realPasswordSize)
{
    std::unique_ptr<TRVDBManager> opened;
    return KMCMS_ResolvePassword(name, password, realPassword, realPasswordSize, opened);
}

// Tries the password as given, then its shorter forms. With a large enough buffer, 40 characters
// are tried whole, then cut to 8, then to 32; 20 characters are tried whole and cut to 8. On
// success realPassword holds the form that opened the database.
int KMCMS_ResolvePassword(const char* name, const char* password, char* realPassword, unsigned int realPasswordSize,
                          std::unique_ptr<TRVDBManager>& opened)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_DetectRealPassword()");
    if (realPassword == nullptr || password == nullptr || realPasswordSize == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    // Zeroing the whole buffer supplies the terminator, since strncpy may fill all but the last
    // byte without writing one.
    explicit_bzero(realPassword, realPasswordSize);
    std::strncpy(realPassword, password, realPasswordSize - 1);
    const int first = tryPassword(name, realPassword, opened);
    // A database that cannot be opened now opens under no form of it.
    if (first == 0 || first == TRVKM_ERR_DATABASE_OPEN)
        return first;
    const size_t length = std::strlen(password);
    // A database may be sealed with the first 8, or the first 32, characters.
    for (const size_t cut : {size_t(8), size_t(32)}) {
        // A cut no shorter than the password would only repeat the first attempt, and the buffer
        // needs one byte more than the cut: 9 for a cut of 8.
        if (length <= cut || realPasswordSize <= cut)
            continue;
        // Clears the tail of the longer attempt and terminates the cut form, as memcpy copies no
        // terminator.
        explicit_bzero(realPassword, realPasswordSize);
        std::memcpy(realPassword, password, cut);
        if (tryPassword(name, realPassword, opened) == 0)
            return 0;
    }
    // No tried password stays in the buffer, and the caller gets the code of the full password,
    // not that of a cut form.
    explicit_bzero(realPassword, realPasswordSize);
    return first;
}

int KMCMS_GetKeyDbPwdExpireTime(const char* name, const char* password, long* expireTime)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeyDbPwdExpireTime()");
    if (name == nullptr || password == nullptr || expireTime == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    const int rc = KMCMS_Guarded([&] {
        // A failed connect throws, and the guard around it turns the exception back into a code.
        // Expiry is not checked, so the time of an expired password can still be read.
        std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name, password, 0));
        *expireTime = manager->getDBPasswordExpirationTime();
        return 0;
    });
    return rc == TRVKM_ERR_UNKNOWN ? int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION) : rc;
}
