/*
 * The plug-in registry.  A plug-in registers its factory function under a
 * key when it is loaded (addLibEntry) and removes it when it is unloaded
 * (removeLibEntries); a component that needs the plug-in asks loadLibrary,
 * which loads the library only when nothing is registered under the key yet.
 */
#ifndef TRVLIBRARYMANAGER_H
#define TRVLIBRARYMANAGER_H

#include "trvbase.h"
#include "trvstring.h"

#include <vector>

class TRVMutex;

// A plug-in's factory: what it takes and returns is fixed between each
// loader and its plug-in; the registry never calls it.
typedef void* (*TRVLibraryFunction)(void*);

// One registry entry.  The module handle stays 0 until loadLibrary has
// loaded the library that registered the entry.
struct LibraryInfo {
    TRVString key;
    TRVLibraryFunction function;
    void* handle;
};

typedef std::vector<LibraryInfo> TRVLibraryInfoVector;

// Made by TRVCMSGlobal::init and deleted by TRVCMSGlobal::fini.
extern TRV_EXPORT TRVLibraryInfoVector* gLibInfoVectorPtr;
extern TRV_EXPORT TRVMutex* gLibInfoVectorMutexPtr;

class TRV_EXPORT TRVLibraryManager {
public:
    TRVLibraryManager() {}
    ~TRVLibraryManager() {}

    // The factory registered under the key, loading the library first when
    // there is none; null when the library registers nothing under the key.
    // A library that cannot be loaded raises 571011.
    static TRVLibraryFunction loadLibrary(const TRVString& key, const TRVString& libraryName);

    // Keeps an existing entry: the first factory registered under a key wins.
    static void addLibEntry(const TRVString& key, TRVLibraryFunction function);

    // Removes every entry of the factory; frees no library.
    static void removeLibEntries(TRVLibraryFunction function);

private:
    static TRVLibraryInfoVector::iterator findLibraryInfo(const TRVString& key);
    static void removeLibraryInfo(TRVLibraryFunction function);
};

#endif
