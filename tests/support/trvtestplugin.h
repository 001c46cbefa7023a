/*
 * Test plug-ins: small shared libraries that register a factory with the
 * core's plug-in registry the way the real plug-ins do (a static
 * TRVCMSGlobal first, then a static object that calls addLibEntry, and
 * removeLibEntries when the library is unloaded).
 *
 * | library file           | load it as           | registers under  |
 * |------------------------|----------------------|------------------|
 * | libtrvtestsoft.so      | "trvtestsoft.dll"    | "krysoftware"    |
 * | libtrvteststore.so     | "trvteststore.dll"   | "trvdbfile"      |
 * | libtrvtestchain.so     | "trvtestchain.dll"   | "trvvalnative"   |
 * | libtrvtesttoken.so     | "trvtesttoken.dll"   | "trvpkcs11"      |
 * | libtrvtestldap.so      | "trvtestldap.dll"    | "trvdirldap"     |
 * | libtrvtestnone.so      | "trvtestnone.dll"    | nothing          |
 * | libtrvtestother.so     | "trvtestother.dll"   | "trvtestother"   |
 *
 * Each exports trvtest_plugin_probe (C linkage), its one record of what
 * happened to it.  The factory counts its calls, keeps its argument and
 * returns answer(argument) when a test has set answer, otherwise the
 * probe's own address.  A loader test installs answer to hand back the
 * object its loader expects, or one that returns null.
 */
#ifndef TRVTESTPLUGIN_H
#define TRVTESTPLUGIN_H

extern "C" {

struct TRVTestPluginProbe {
    const char* key;                       // registration key, null for none
    const char* library;                   // the name to load it by
    int factoryCalls;
    void* lastArgument;
    void* (*answer)(void* argument);       // set by a test
    void (*onUnload)(const char* library); // called as the library is unloaded
};

typedef TRVTestPluginProbe* (*TRVTestPluginProbeFunc)();

}

#define TRVTEST_PLUGIN_PROBE_SYMBOL "trvtest_plugin_probe"

#include <dlfcn.h>

// The probe of a test plug-in that is loaded now, by its file name
// ("libtrvtestsoft.so"); null when it is not loaded.
inline TRVTestPluginProbe* trvtestLoadedProbe(const char* file)
{
    void* module = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return nullptr;
    void* symbol = dlsym(module, TRVTEST_PLUGIN_PROBE_SYMBOL);
    TRVTestPluginProbe* probe =
        symbol != nullptr ? reinterpret_cast<TRVTestPluginProbeFunc>(symbol)() : nullptr;
    dlclose(module);
    return probe;
}

#endif
