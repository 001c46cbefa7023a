/*
 * Measures, copies and searches path text; copyTrimmed relies on length stopping at TRV_PATH_MAX
 * to refuse an overlong path before copying.
 */
#include "trvpathtext.h"

#include <cstring>

namespace trvpathtext {

size_t length(const char* path)
{
    return strnlen(path, TRV_PATH_MAX);
}

bool copyTrimmed(char* buffer, const char* path)
{
    size_t n = length(path);
    if (n >= TRV_PATH_MAX)
        return false;
    memcpy(buffer, path, n + 1);
    if (n > 1 && buffer[n - 1] == '/')
        buffer[n - 1] = '\0';
    return true;
}

const char* lastSeparator(const char* path)
{
    return strrchr(path, '/');
}

const char* extensionDot(const char* path)
{
    // Searching after the last slash keeps dotted directories out: "/a.d/b" has no extension.
    const char* slash = lastSeparator(path);
    return strrchr(slash != nullptr ? slash + 1 : path, '.');
}

}  // namespace trvpathtext
