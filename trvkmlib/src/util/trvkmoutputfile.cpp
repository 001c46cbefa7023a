// Output files written whole or not at all (see trvkmoutputfile.h).
#include "trvkmoutputfile.h"

#include "trvkm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A new file gets the usual mode of created files; a replaced one keeps
// its own.
mode_t modeFor(const std::string& target)
{
    struct stat status;
    // The mask 07777 keeps the permission bits with set-user-ID, set-group-ID and sticky, and
    // drops the file type.
    if (stat(target.c_str(), &status) == 0)
        return status.st_mode & 07777;
    // The mask is read, never set: setting it would race other threads.
    mode_t mask = 022;
    // umask() can report the mask only by replacing it, hence this file. With a mask of 027 a new
    // file gets 0640; if the file cannot be read, 022 gives 0644.
    if (FILE* own = std::fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned int value = 0;
        while (std::fgets(line, sizeof line, own) != nullptr)
            if (std::sscanf(line, "Umask: %o", &value) == 1)
                mask = mode_t(value);
        std::fclose(own);
    }
    return 0666 & ~mask;
}

}  // namespace

KMOutputFile::~KMOutputFile()
{
    abandon();
}

int KMOutputFile::open(const char* fileName)
{
    return start(fileName, false);
}

int KMOutputFile::openPrivate(const char* fileName)
{
    // A null name is refused here, because start() would take it to mean standard output.
    return fileName != nullptr ? start(fileName, true) : int(TRVKM_ERR_FILE_OPEN_TO_WRITE);
}

int KMOutputFile::start(const char* fileName, bool privateFile)
{
    // Opening again drops whatever an earlier open left uncommitted.
    abandon();
    m_failed = false;
    if (fileName == nullptr) {
        // What the program wrote through stdio comes first.
        std::fflush(stdout);
        m_stdout = true;
        m_fd = STDOUT_FILENO;
        return 0;
    }
    if (fileName[0] == '\0')
        return TRVKM_ERR_FILE_OPEN_TO_WRITE;
    m_target = fileName;
    std::vector<char> name(m_target.begin(), m_target.end());
    const char suffix[] = ".XXXXXX";
    // sizeof counts the suffix's NUL as well, which the vector needs because mkstemp reads and
    // rewrites a C string.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return TRVKM_ERR_FILE_OPEN_TO_WRITE;
    m_fd = fd;
    // Recorded only once the file exists, so abandon() unlinks nothing that was not created here.
    m_temporary = name.data();
    // mkstemp made it 0600 with O_EXCL.
    if (!privateFile && fchmod(m_fd, modeFor(m_target)) != 0) {
        abandon();
        return TRVKM_ERR_FILE_OPEN_TO_WRITE;
    }
    return 0;
}

int KMOutputFile::write(const void* bytes, size_t length)
{
    if (m_fd < 0 || m_failed)
        return TRVKM_ERR_FILE_WRITE;
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = ::write(m_fd, next, length);
        if (written < 0 && errno == EINTR)
            continue;
        // A partial write just moves on: if 4 of 10 bytes are taken, the next round offers the
        // other 6. A result of 0 counts as failure, or the loop might never end.
        if (written <= 0) {
            m_failed = true;
            return TRVKM_ERR_FILE_WRITE;
        }
        next += written;
        length -= size_t(written);
    }
    return 0;
}

int KMOutputFile::writeLine(const char* text, size_t length)
{
    const int result = write(text, length);
    return result != 0 ? result : write("\n", 1);
}

int KMOutputFile::commit()
{
    if (m_fd < 0)
        return TRVKM_ERR_FILE_WRITE;
    if (m_stdout) {
        m_fd = -1;
        m_stdout = false;
        return m_failed ? TRVKM_ERR_FILE_WRITE : 0;
    }
    // The data is flushed to disk before the rename, so that a crash does not leave the target's
    // name on unwritten contents.
    bool good = !m_failed && fsync(m_fd) == 0;
    // close stands left of && so that it runs even after a failure.
    good = ::close(m_fd) == 0 && good;
    m_fd = -1;
    if (good && std::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        // Cleared so that the destructor does not try to unlink the old temporary name.
        m_temporary.clear();
        return 0;
    }
    abandon();
    return TRVKM_ERR_FILE_WRITE;
}

void KMOutputFile::abandon()
{
    if (m_fd >= 0 && !m_stdout)
        ::close(m_fd);
    m_fd = -1;
    m_stdout = false;
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_temporary.clear();
}
