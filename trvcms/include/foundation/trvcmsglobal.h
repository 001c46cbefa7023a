/*
 * Start-up and shut-down of the core's process-wide objects: the registry,
 * its mutex, the atomic-swap mutex and the default trace.
 *
 * TRVCMSGlobal counts its instances; the first one made runs init and the
 * last one destroyed runs fini.  Every library that links against the core
 * defines one static TRVCMSGlobal before all its other static objects, in
 * the same translation unit, so it is constructed first and destroyed last:
 *
 *     static TRVCMSGlobal s_cmsGlobal;        // keeps the core's objects alive
 *     static MyPluginGlobal s_pluginGlobal;   // registers with TRVLibraryManager
 */
#ifndef TRVCMSGLOBAL_H
#define TRVCMSGLOBAL_H

#include "trvbase.h"

class TRVMutex;

// Made by init and deleted by fini; nothing uses it.
extern TRV_EXPORT TRVMutex* gAtomicSwapMutexPtr;

class TRV_EXPORT TRVCMSGlobal {
public:
    TRVCMSGlobal();
    ~TRVCMSGlobal();

    static void init();
    // Frees every library the registry loaded, last first, then deletes the
    // objects.  A library that fails to unload is traced, not raised, and
    // shut-down goes on.
    static void fini();

private:
    TRVCMSGlobal(const TRVCMSGlobal&) = delete;
    TRVCMSGlobal& operator=(const TRVCMSGlobal&) = delete;

    static int s_count;
};

// Ends the start-up trace: writes its last message and turns the default
// trace off.
class TRV_EXPORT TRVStaticInitCleanup {
public:
    TRVStaticInitCleanup();
    ~TRVStaticInitCleanup() {}
};

#endif
