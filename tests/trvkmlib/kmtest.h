// Helpers of the key-management library tests: the doubles of
// memorydbmanager.h, reached by the core's connectDB (the store double
// registers under the store's key before the real store could load).
#ifndef TESTS_TRVKMLIB_KMTEST_H
#define TESTS_TRVKMLIB_KMTEST_H

#include "fixturefile.h"
#include "memorydbmanager.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvlibrarymanager.h"
#include "trvtestplugin.h"

#include <gtest/gtest.h>

namespace kmtest {

// Makes connectDB answer with the double in this process.
inline void useFakeStore()
{
    ASSERT_NE(TRVLibraryManager::loadLibrary("trvdbfile", "trvteststore.dll"), nullptr);
    TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvteststore.so");
    ASSERT_NE(probe, nullptr);
    probe->answer = [](void* argument) -> void* {
        const auto* info = static_cast<const TRVDBConnectInfo::OBJECT*>(argument);
        return new FakeStoreManager(*static_cast<const TRVDBConnectInfo::FILE*>(info));
    };
}

// The password an open database's handle holds now.
inline std::string heldPassword(TRVKM_DB_HANDLE handle)
{
    KMCMSDBEntryHold hold(handle);
    char password[TRVKM_MAX_PASSWORD + 1];
    return DBList_getKeyDbPwd(hold.entry(), password, sizeof password) == 0 ? password : "";
}

inline mode_t modeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}

}  // namespace kmtest

#endif
