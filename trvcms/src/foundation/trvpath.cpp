// Path pieces and directories.  Everything is bounded by TRV_PATH_MAX; the
// piece functions move with memmove so that they may work in place.
#include "trvpath.h"
#include "trvpathtext.h"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <unistd.h>

using namespace trvpathtext;

namespace {

// Copies text of n bytes plus a "/" when it lacks one; false when the
// result would not fit.
bool copyWithSeparator(char* destination, const char* text, size_t n)
{
    // Empty text counts as lacking a separator and becomes "/". The comparison below keeps one
    // byte for the terminator, and a refusal leaves destination untouched.
    const bool add = n == 0 || text[n - 1] != '/';
    if (n + (add ? 1 : 0) >= TRV_PATH_MAX)
        return false;
    memmove(destination, text, n);
    if (add)
        destination[n++] = '/';
    destination[n] = '\0';
    return true;
}

void erase(char* text, size_t from, size_t count)
{
    // The added 1 moves the terminator too; from + count must not pass the end of the text.
    memmove(text + from, text + from + count, strlen(text + from + count) + 1);
}

bool startsPiece(const char* at, const char* piece)
{
    return strncmp(at, piece, strlen(piece)) == 0;
}

// The three passes of trv_fullpath over an absolute path.
void normalise(char* text)
{
    // Doubled slashes go first, because the later passes look for pieces between single slashes.
    // The inner loop repeats at the same place, so "///a" becomes "/a".
    for (size_t i = 0; text[i] != '\0'; ++i) {
        while (startsPiece(text + i, "//"))
            erase(text, i, 1);
    }
    // After an erase i stays put, since the slash left there may begin another piece: "/a/././b"
    // becomes "/a/b".
    for (size_t i = 0; text[i] != '\0';) {
        if (startsPiece(text + i, "/./"))
            erase(text, i, 2);
        else
            ++i;
    }
    for (size_t i = 0; text[i] != '\0';) {
        if (!startsPiece(text + i, "/../")) {
            ++i;
            continue;
        }
        // Steps back to the slash before the preceding name. In "/a/b/../c" i is 4 and previous
        // becomes 2, so 5 characters go and "/a/c" is left. At the root previous stays 0, so
        // "/../x" becomes "/x".
        size_t previous = i;
        while (previous > 0 && text[--previous] != '/') {
        }
        erase(text, previous, i + 3 - previous);
        i = previous;
    }
}

}  // namespace

char* trv_tmpdir(char* destination)
{
    if (destination == nullptr)
        return nullptr;
    // The first name whose value exists and fits wins; an unset, missing or overlong value falls
    // through to the next name.
    for (const char* name : {"TMP", "TEMP", "TMPDIR", "TEMPDIR"}) {
        const char* value = getenv(name);
        if (value != nullptr && trv_access(value, F_OK) == 0
            && copyWithSeparator(destination, value, strlen(value)))
            return destination;
    }
    const char* fallback = trv_access("/tmp", F_OK) == 0 ? "/tmp/" : "./";
    strcpy(destination, fallback);
    return destination;
}

char* trv_getcwd(char* destination)
{
    if (destination == nullptr)
        return nullptr;
    char buffer[TRV_PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return nullptr;
    return copyWithSeparator(destination, buffer, strlen(buffer)) ? destination : nullptr;
}

int trv_chdir(const char* path)
{
    char buffer[TRV_PATH_MAX];
    if (path == nullptr || !copyTrimmed(buffer, path))
        return -1;
    return chdir(buffer) == 0 ? 0 : -1;
}

char* trv_fullpath(char* destination, const char* path)
{
    if (destination == nullptr || path == nullptr)
        return nullptr;
    // The count stops at TRV_PATH_MAX, so an overlong path fails the sum test below before it is
    // copied.
    const size_t n = length(path);
    char buffer[TRV_PATH_MAX];
    size_t used = 0;
    // trv_getcwd ends its result with "/", so a relative path can be appended directly.
    if (path[0] != '/') {
        if (trv_getcwd(buffer) == nullptr)
            return nullptr;
        used = strlen(buffer);
    }
    if (used + n >= TRV_PATH_MAX)
        return nullptr;
    memcpy(buffer + used, path, n + 1);
    // The work is done in buffer, so destination may be the same memory as path.
    normalise(buffer);
    strcpy(destination, buffer);
    return destination;
}

char* trv_filename(char* destination, const char* path)
{
    if (destination == nullptr || path == nullptr || !fits(path))
        return nullptr;
    // A path ending in "/" gives an empty name.
    const char* slash = lastSeparator(path);
    const char* name = slash != nullptr ? slash + 1 : path;
    memmove(destination, name, strlen(name) + 1);
    return destination;
}

char* trv_dirname(char* destination, const char* path)
{
    if (destination == nullptr || path == nullptr || !fits(path))
        return nullptr;
    const char* slash = lastSeparator(path);
    if (slash == nullptr) {
        strcpy(destination, "./");
        return destination;
    }
    // The slash is kept: "/a/b" gives "/a/".
    const size_t n = static_cast<size_t>(slash - path) + 1;
    memmove(destination, path, n);
    destination[n] = '\0';
    return destination;
}

char* trv_basename(char* destination, const char* path)
{
    if (destination == nullptr || path == nullptr || !fits(path))
        return nullptr;
    // Only the extension goes and the directory stays: "/a/b.tar.gz" gives "/a/b.tar".
    const char* dot = extensionDot(path);
    const size_t n = dot != nullptr ? static_cast<size_t>(dot - path) : strlen(path);
    memmove(destination, path, n);
    destination[n] = '\0';
    return destination;
}

char* trv_extnname(char* destination, const char* path)
{
    if (destination == nullptr || path == nullptr || !fits(path))
        return nullptr;
    // The dot is part of the result, as in ".gz".
    const char* dot = extensionDot(path);
    if (dot == nullptr)
        destination[0] = '\0';
    else
        memmove(destination, dot, strlen(dot) + 1);
    return destination;
}

int trv_access(const char* path, int mode)
{
    char buffer[TRV_PATH_MAX];
    if (path == nullptr || !copyTrimmed(buffer, path)) {
        // Set by hand because access, which reports its own failures through errno, is not
        // reached.
        errno = path == nullptr ? EINVAL : ENAMETOOLONG;
        return -1;
    }
    return access(buffer, mode) == 0 ? 0 : -1;
}
