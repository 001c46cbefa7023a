// One test plug-in; the build makes one library of it per registration key
// (TRVTEST_PLUGIN_KEY, left undefined for the plug-in that registers nothing).
#include "trvcmsglobal.h"
#include "trvlibrarymanager.h"
#include "trvtestplugin.h"

namespace {

#ifdef TRVTEST_PLUGIN_KEY
const char* const kKey = TRVTEST_PLUGIN_KEY;
#else
const char* const kKey = nullptr;
#endif

TRVTestPluginProbe s_probe = {kKey, TRVTEST_PLUGIN_LIBRARY, 0, nullptr, nullptr, nullptr};

void* libraryFunction(void* argument)
{
    ++s_probe.factoryCalls;
    s_probe.lastArgument = argument;
    return s_probe.answer != nullptr ? s_probe.answer(argument) : &s_probe;
}

class TestPluginGlobal {
public:
    TestPluginGlobal()
    {
        if (kKey != nullptr)
            TRVLibraryManager::addLibEntry(kKey, libraryFunction);
    }

    ~TestPluginGlobal()
    {
        try {
            if (kKey != nullptr)
                TRVLibraryManager::removeLibEntries(libraryFunction);
        } catch (...) {
        }
        if (s_probe.onUnload != nullptr)
            s_probe.onUnload(s_probe.library);
    }
};

// Constructed first and destroyed last, so the registry outlives the
// plug-in's own registration.
TRVCMSGlobal s_cmsGlobal;
TestPluginGlobal s_pluginGlobal;

}  // namespace

extern "C" TRV_EXPORT TRVTestPluginProbe* trvtest_plugin_probe()
{
    return &s_probe;
}
