#include "sslstash.h"

#include "trvbase.h"
#include "trvpath.h"
#include "trvtracescope.h"

// The stash format is the key-management library's, which writes it: one
// definition of its size and mask serves writer and reader.
#include "../../trvkmlib/include/trvkmstash.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kSource[] = "trvssl/src/sslextra";

// key.kdb and key.sth both name key.sth, key names key.sth, and a longer
// extension is kept (keyring.kdbx.sth): only a dot among the last four
// characters of the file name (never of a folder) starts the extension.
std::string stashName(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t tail = name.size() >= 4 ? name.size() - 4 : 0;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= tail && dot >= fileStart)
        return name.substr(0, dot + 1) + "sth";
    return name + ".sth";
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Unbuffered, so the stash's bytes land only in the caller's buffer.
bool readStash(const std::string& path, unsigned char* bytes)
{
    File file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (file == nullptr || std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0)
        return false;
    return std::fread(bytes, 1, TRVKM_STASH_SIZE, file.get()) == TRVKM_STASH_SIZE;
}

// The password: the unmasked bytes up to the first NUL, which must lie
// within the stash.
char* password(unsigned char* bytes)
{
    for (size_t i = 0; i < TRVKM_STASH_SIZE; ++i)
        bytes[i] ^= TRVKM_STASH_MASK;
    const void* end = std::memchr(bytes, '\0', TRVKM_STASH_SIZE);
    if (end == nullptr)
        return nullptr;
    const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes);
    char* copy = static_cast<char*>(trv_malloc(static_cast<unsigned int>(length) + 1, nullptr));
    if (copy != nullptr)
        std::memcpy(copy, bytes, length + 1);
    return copy;
}

}  // namespace

char* webdp_recoverstash(const char* name)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "webdp_recoverstash");
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const std::string path = stashName(name);
    if (path.size() >= TRV_PATH_MAX)
        return nullptr;
    unsigned char bytes[TRVKM_STASH_SIZE];
    char* result = readStash(path, bytes) ? password(bytes) : nullptr;
    explicit_bzero(bytes, sizeof bytes);
    return result;
}
