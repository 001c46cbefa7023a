// The public key-database functions: trace scope, argument checks and
// password copies (wiped on every way out) around the operations, and the
// password stash beside a database.
#include "trvkmkeydb.h"

#include "trvdbmanager.h"
#include "trvkmfileio.h"
#include "trvkmoutputfile.h"
#include "trvkmstash.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A password that reads an existing database: short ones are copied,
// longer ones resolved to the form that opens it (the manager that opened
// it kept in opened, so that the operation's own open shares its tables).
int resolvePassword(const char* name, const char* password, KMCMSPassword& real,
                    std::unique_ptr<TRVDBManager>& opened)
{
    if (std::strlen(password) < 9) {
        real.copy(password);
        return 0;
    }
    return KMCMS_ResolvePassword(name, password, real.text(), KMCMSPassword::SIZE, opened);
}

int resolvePassword(const char* name, const char* password, KMCMSPassword& real)
{
    std::unique_ptr<TRVDBManager> opened;
    return resolvePassword(name, password, real, opened);
}

int removeIfPresent(const char* path)
{
    if (!KMCMS_FilePresent(path))
        return 0;
    return unlink(path) == 0 || errno == ENOENT ? 0 : int(TRVKM_ERR_FILE_REMOVE);
}

// The password stash file: 129 masked bytes beside the key database.  A
// new stash is written to a private temporary file in the same directory
// and renamed over the old one, so a failed write keeps the previous stash.

// The 129 stash bytes, wiped when they go.
class StashBytes {
public:
    StashBytes() { std::memset(m_bytes, 0, sizeof m_bytes); }
    ~StashBytes() { explicit_bzero(m_bytes, sizeof m_bytes); }
    StashBytes(const StashBytes&) = delete;
    StashBytes& operator=(const StashBytes&) = delete;

    void fill(const char* password)
    {
        for (unsigned int i = 0; i < TRVKM_STASH_SIZE; ++i)
            m_bytes[i] = static_cast<unsigned char>(i);
        std::memcpy(m_bytes, password, std::strlen(password) + 1);
        mask();
    }
    void mask()
    {
        for (unsigned char& byte : m_bytes)
            byte ^= TRVKM_STASH_MASK;
    }
    unsigned char* bytes() { return m_bytes; }

private:
    unsigned char m_bytes[TRVKM_STASH_SIZE];
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

int writeStash(const char* stashName, StashBytes& stash)
{
    // The stash holds the password, masked: mode 0600 whatever was there.
    KMOutputFile file;
    if (int rc = file.openPrivate(stashName))
        return rc;
    if (int rc = file.write(stash.bytes(), TRVKM_STASH_SIZE))
        return rc;
    return file.commit();
}

int resolve(const char* name, const char* password, KMCMSPassword& real)
{
    if (std::strlen(password) >= 9)
        return KMCMS_DetectRealPassword(name, password, real.text(), KMCMSPassword::SIZE);
    // A short password is tried too: a wrong one is never stashed.
    real.copy(password);
    return KMCMS_ConnectKeyDbCode(name, real.text(), 0);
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
    std::unique_ptr<TRVDBManager> opened;
    const int rc = resolvePassword(keyDbFileName, keyDbPwd, password, opened);
    if (rc != 0)
        return rc;
    const int open = KMCMS_OpenKeyDb(keyDbFileName, password.text(), keyDbHandle);
    // A password changed by another thread between the two: refused as the
    // resolution refuses a password that opens nothing.
    return open == TRVKM_ERR_DATABASE_INVALID_PASSWORD && opened ? int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION) : open;
}

int TRVKM_OpenReqKeyDb(const char* reqDbFileName, const char* keyDbPwd, TRVKM_DB_HANDLE* keyDbHandle)
{
    char keyDbFileName[TRVKM_MAX_FILENAME + 1];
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
    if (!TRVKM_IsFilePresent(keyDbFileName))
        return TRVKM_ERR_KEYDB_NOT_EXIST;
    KMCMSPassword newPassword;
    newPassword.copy(newKeyDbPwd);
    KMCMSPassword oldPassword;
    std::unique_ptr<TRVDBManager> opened;
    const int resolved = resolvePassword(keyDbFileName, oldKeyDbPwd, oldPassword, opened);
    if (resolved != 0)
        return resolved;
    long oldExpireTime = 0;
    return KMCMS_ChangeKeyDbPwd(keyDbFileName, oldPassword.text(), newPassword.text(), newExpireTime, &oldExpireTime);
}

int TRVKM_StashKeyDbPwd(const char* keyDbFileName, const char* keyDbPwd)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_StashKeyDbPwd(const char* keyDbFileName, const char* keyDbPwd)");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (!KMCMS_FilePresent(keyDbFileName))
        return TRVKM_ERR_KEYDB_NOT_EXIST;
    KMCMSPassword real;
    int rc = resolve(keyDbFileName, keyDbPwd, real);
    if (rc != 0)
        return rc;
    char stashName[TRVKM_MAX_FILENAME + 1];
    rc = TRVKM_GetKeyDbPwdStashFileName(keyDbFileName, stashName);
    if (rc != 0)
        return rc;
    StashBytes stash;
    stash.fill(real.text());
    return writeStash(stashName, stash);
}

int TRVKM_RecoverKeyDbPwd(const char* keyDbFileName, char** keyDbPwd)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_RecoverKeyDbPwd(const char* keyDbFileName, char** keyDbPwd)");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *keyDbPwd = nullptr;
    if (!KMCMS_FilePresent(keyDbFileName))
        return TRVKM_ERR_KEYDB_NOT_EXIST;
    char stashName[TRVKM_MAX_FILENAME + 1];
    const int rc = TRVKM_GetKeyDbPwdStashFileName(keyDbFileName, stashName);
    if (rc != 0)
        return rc;
    Descriptor fd(::open(stashName, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? TRVKM_ERR_PWDFILE_NOT_EXIST : TRVKM_ERR_FILE_OPEN;
    StashBytes stash;
    if (KMReadUpTo(fd.get(), stash.bytes(), TRVKM_STASH_SIZE) < TRVKM_STASH_SIZE)
        return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
    stash.mask();
    const void* end = std::memchr(stash.bytes(), '\0', TRVKM_STASH_SIZE);
    if (end == nullptr)
        return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
    *keyDbPwd = TRVKM_Strdup(reinterpret_cast<const char*>(stash.bytes()));
    return *keyDbPwd != nullptr ? 0 : int(TRVKM_ERR_MEMORY_ALLOCATE);
}
