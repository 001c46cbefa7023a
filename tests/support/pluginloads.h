// Whether a plug-in library loads and registers its factory under the key:
// tests over a real plug-in skip, rather than fail, where the build did
// not make it.
#ifndef TRVTEST_PLUGINLOADS_H
#define TRVTEST_PLUGINLOADS_H

#include "trvexception.h"
#include "trvlibrarymanager.h"

namespace trvtest {

inline bool pluginLoads(const char* key, const char* library)
{
    try {
        return TRVLibraryManager::loadLibrary(key, library) != nullptr;
    } catch (const TRVException&) {
        return false;
    }
}

// The key databases' file store.
inline bool fileStoreLoads()
{
    return pluginLoads("trvdbfile", "trvstore.dll");
}

}  // namespace trvtest

#endif
