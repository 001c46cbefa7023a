// Bounded path text shared by the path, file and library functions.
#ifndef TRVPATHTEXT_H
#define TRVPATHTEXT_H

#include "trvpath.h"

#include <cstddef>

namespace trvpathtext {

// Length of the path, or TRV_PATH_MAX when it is that long or longer
// (too long to be a path here).  Reads at most TRV_PATH_MAX bytes.
size_t length(const char* path);

inline bool fits(const char* path)
{
    return length(path) < TRV_PATH_MAX;
}

// Copies the path into a TRV_PATH_MAX buffer without one trailing "/"
// ("/" itself stays); false when it does not fit.
bool copyTrimmed(char* buffer, const char* path);

// The last "/" of the path, or null.
const char* lastSeparator(const char* path);

// The extension's dot: the last "." after the last "/", or null.
const char* extensionDot(const char* path);

}  // namespace trvpathtext

#endif
