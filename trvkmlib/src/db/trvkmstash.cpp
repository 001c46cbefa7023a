// The password stash file: 129 masked bytes beside the key database.  A
// new stash is written to a private temporary file in the same directory
// and renamed over the old one, so a failed write keeps the previous stash.
#include "trvkmkeydb.h"

#include "trvkmfileio.h"
#include "trvkmoutputfile.h"
#include "trvkmstash.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The 129 stash bytes, wiped when they go.
class StashBytes {
public:
    StashBytes() { std::memset(m_bytes, 0, sizeof m_bytes); }
    // Unlike a memset on an object about to die, explicit_bzero is not optimised away.
    ~StashBytes() { explicit_bzero(m_bytes, sizeof m_bytes); }
    // Without copies there is a single buffer to wipe.
    StashBytes(const StashBytes&) = delete;
    StashBytes& operator=(const StashBytes&) = delete;

    // The password and its terminator must fit in TRVKM_STASH_SIZE bytes; the length is not tested
    // here. For abc, bytes 0 to 3 hold the text and its terminator, and byte 4 onwards keep their
    // own index as value, all masked afterwards.
    void fill(const char* password)
    {
        for (unsigned int i = 0; i < TRVKM_STASH_SIZE; ++i)
            m_bytes[i] = static_cast<unsigned char>(i);
        std::memcpy(m_bytes, password, std::strlen(password) + 1);
        mask();
    }
    // XOR with a constant undoes itself, so the same call masks in fill() and unmasks in
    // TRVKM_RecoverKeyDbPwd.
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
    // A negative descriptor is allowed, so the result of a failed open can be wrapped before it is
    // tested.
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
    // Nine is the shortest length that a cut to 8 characters changes; a shorter password has only
    // one form to try.
    if (std::strlen(password) >= 9)
        return KMCMS_DetectRealPassword(name, password, real.text(), KMCMSPassword::SIZE);
    // A short password is tried too: a wrong one is never stashed.
    real.copy(password);
    return KMCMS_ConnectKeyDbCode(name, real.text(), 0);
}

}  // namespace

int TRVKM_StashKeyDbPwd(const char* keyDbFileName, const char* keyDbPwd)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_StashKeyDbPwd(const char* keyDbFileName, const char* keyDbPwd)");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (!KMCMS_FilePresent(keyDbFileName))
        return TRVKM_ERR_KEYDB_NOT_EXIST;
    KMCMSPassword real;
    // The password must open the database before anything is written. What gets stashed is the
    // form that opened it: for a database sealed with the first 8 of 20 characters, those 8.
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
    // O_CLOEXEC keeps the descriptor from being inherited by a program the process executes.
    Descriptor fd(::open(stashName, O_RDONLY | O_CLOEXEC));
    // The errno of the open is read before any other call can change it.
    if (fd.get() < 0)
        return errno == ENOENT ? TRVKM_ERR_PWDFILE_NOT_EXIST : TRVKM_ERR_FILE_OPEN;
    StashBytes stash;
    // A shorter file is refused; of a longer one only the first TRVKM_STASH_SIZE bytes are used.
    if (KMReadUpTo(fd.get(), stash.bytes(), TRVKM_STASH_SIZE) < TRVKM_STASH_SIZE)
        return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
    stash.mask();
    // The terminator is masked in the file too, so the search must follow the unmasking. Without
    // one, the copy below would read past the buffer.
    const void* end = std::memchr(stash.bytes(), '\0', TRVKM_STASH_SIZE);
    if (end == nullptr)
        return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
    *keyDbPwd = TRVKM_Strdup(reinterpret_cast<const char*>(stash.bytes()));
    // The caller gets a copy of its own, because the stash bytes are wiped on return.
    return *keyDbPwd != nullptr ? 0 : int(TRVKM_ERR_MEMORY_ALLOCATE);
}
