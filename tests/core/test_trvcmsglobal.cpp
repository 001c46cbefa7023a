#include "childprocess.h"
#include "scratchdir.h"
#include "trvcmsglobal.h"
#include "trvlibrarymanager.h"
#include "trvmutex.h"
#include "trvtestplugin.h"
#include "trvtrace.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kCore = std::string(TRV_LIB_DIR) + "/libtrvcore.so";
const std::string kHarness = std::string(TRV_BIN_DIR) + "/trvcore_loadharness";

// Redirects one of the calling process's streams into the file; false on failure.
bool streamToFile(int stream, const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return fd >= 0 && dup2(fd, stream) >= 0;
}

// Runs the load harness in a process of its own with the temporary
// directory set to tmp (the other variables that could choose it removed)
// and its standard output in the file out; prepare runs in that process
// just before the harness starts.
int runHarness(const std::string& mode, const std::string& tmp, const std::string& out,
               const std::function<bool()>& prepare = [] { return true; })
{
    return trvtest::runInChild([&] {
        for (const char* name : {"TMP", "TEMP", "TEMPDIR"})
            unsetenv(name);
        setenv("TMPDIR", tmp.c_str(), 1);
        if (!streamToFile(STDOUT_FILENO, out) || !prepare())
            return 125;
        execl(kHarness.c_str(), kHarness.c_str(), kCore.c_str(), mode.c_str(), static_cast<char*>(nullptr));
        return 126;
    });
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CoreLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        tmp = scratch.file("tmp");
        ASSERT_TRUE(std::filesystem::create_directory(tmp));
        out = scratch.file("harness.out");
    }

    trvtest::ScratchDir scratch;
    std::string tmp;
    std::string out;
};

TEST_F(CoreLoad, GlobalsAreNullAfterShutDown)
{
    ASSERT_EQ(runHarness("globals", tmp, out), 0);
    EXPECT_EQ(readFile(out), "loaded 1111\nshut down 0000\n");
}

// The default trace's lock is the third source lock of the start-up, after
// the two mutexes.  Without it the core says so on the standard error
// stream and ends the process with status 8, so that stream must already
// work while the core's first static objects are made.
TEST_F(CoreLoad, TraceLockFailureEndsTheProcessWithStatus8)
{
    const std::string err = scratch.file("harness.err");
    const int status = runHarness("cycle", tmp, out, [&] {
        setenv("LD_LIBRARY_PATH", TRV_FAILING_BASE_DIR, 1);
        setenv("TRVTEST_SRC_CREATE_FAILS_AT", "3", 1);
        return streamToFile(STDERR_FILENO, err);
    });
    EXPECT_EQ(status, 8);
    EXPECT_EQ(readFile(err), "Failed to create resource for TRVTrace, it is impossible to continue.\n");
}

// Only the last instance shuts down: the core's own static instance is
// still there, so dropping another one leaves the objects in place.
TEST(TRVCMSGlobal, InstanceThatIsNotTheLastLeavesTheObjects)
{
    TRVMutex* registryMutex = gLibInfoVectorMutexPtr;
    {
        TRVCMSGlobal extra;
        TRVCMSGlobal another;
    }
    EXPECT_EQ(gLibInfoVectorMutexPtr, registryMutex);
    ASSERT_NE(gLibInfoVectorPtr, nullptr);
    ASSERT_NE(TRVTrace::s_defaultTracePtr, nullptr);
    EXPECT_NE(gAtomicSwapMutexPtr, nullptr);
    const size_t entries = gLibInfoVectorPtr->size();
    TRVLibraryManager::addLibEntry("trvtestkey", nullptr);
    EXPECT_EQ(gLibInfoVectorPtr->size(), entries + 1);
    TRVLibraryManager::removeLibEntries(nullptr);
}

// init again, with its trace ended as the core's start-up ends it.
void initAgain()
{
    TRVCMSGlobal::init();
    TRVTrace::getDefaultTrace()->turnOff();
}

std::vector<std::string> g_unloaded;
void noteUnload(const char* library) { g_unloaded.push_back(library); }

// fini frees the libraries the registry loaded, last first; each plug-in's
// own termination still finds the registry.  The objects are made again
// for the rest of the process.
TEST(TRVCMSGlobal, FiniUnloadsPluginsLastFirstThenClearsTheGlobals)
{
    const char* const libraries[][3] = {
        {"krysoftware", "trvtestsoft.dll", "libtrvtestsoft.so"},
        {"trvdbfile", "trvteststore.dll", "libtrvteststore.so"},
        {"trvvalnative", "trvtestchain.dll", "libtrvtestchain.so"},
    };
    // Start from an empty registry, whatever earlier tests of this process loaded.
    TRVCMSGlobal::fini();
    initAgain();
    for (const auto& library : libraries) {
        ASSERT_NE(TRVLibraryManager::loadLibrary(library[0], library[1]), nullptr);
        trvtestLoadedProbe(library[2])->onUnload = noteUnload;
    }

    TRVCMSGlobal::fini();
    EXPECT_EQ(g_unloaded, (std::vector<std::string>{"trvtestchain.dll", "trvteststore.dll", "trvtestsoft.dll"}));
    EXPECT_EQ(trvtestLoadedProbe("libtrvtestsoft.so"), nullptr);
    EXPECT_EQ(gAtomicSwapMutexPtr, nullptr);
    EXPECT_EQ(gLibInfoVectorMutexPtr, nullptr);
    EXPECT_EQ(gLibInfoVectorPtr, nullptr);
    EXPECT_EQ(TRVTrace::s_defaultTracePtr, nullptr);

    initAgain();
    ASSERT_NE(gLibInfoVectorPtr, nullptr);
    EXPECT_TRUE(gLibInfoVectorPtr->empty());
    EXPECT_NE(TRVLibraryManager::loadLibrary("krysoftware", "trvtestsoft.dll"), nullptr);
}

// A library that registered itself without the registry loading it has no
// handle recorded, so fini leaves it alone.
TEST(TRVCMSGlobal, FiniFreesOnlyRecordedHandles)
{
    void* module = dlopen((std::string(TRV_LIB_DIR) + "/libtrvtestldap.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(TRVLibraryManager::loadLibrary("trvdirldap", "trvtestldap.dll"), nullptr);
    TRVCMSGlobal::fini();
    EXPECT_NE(trvtestLoadedProbe("libtrvtestldap.so"), nullptr);
    initAgain();
    EXPECT_EQ(dlclose(module), 0);
}

void* stuckFactory(void*) { return nullptr; }

// A library whose free fails is traced with its code, and shut-down goes on
// with the libraries loaded before it.  The failing handle is one whose
// last open was closed already while the library stays mapped: the core,
// which this program links against.  Runs in a child, as it rebuilds the
// core's objects with a registry entry of its own.
TEST(TRVCMSGlobal, FailedLibraryFreeIsTracedAndShutDownGoesOn)
{
    trvtest::ScratchDir scratch;
    const std::string path = scratch.file("fini.trace");
    const int rc = trvtest::runInChild([&] {
        TRVCMSGlobal::fini();
        initAgain();
        if (TRVTrace::getDefaultTrace()->turnOn(1, 0xFFFFFFFF, 0xFFFFFFFF, path.c_str(),
                                                TRVTrace::defaultFileSize, 1) != 1)
            return 10;
        if (TRVLibraryManager::loadLibrary("krysoftware", "trvtestsoft.dll") == nullptr)
            return 11;
        trvtestLoadedProbe("libtrvtestsoft.so")->onUnload = noteUnload;
        g_unloaded.clear();
        void* stale = dlopen(kCore.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (stale == nullptr || dlclose(stale) != 0)
            return 12;
        TRVLibraryManager::addLibEntry("trvteststuck", stuckFactory);
        for (LibraryInfo& entry : *gLibInfoVectorPtr)
            if (entry.key == TRVString("trvteststuck"))
                entry.handle = stale;
        TRVCMSGlobal::fini();
        if (g_unloaded != std::vector<std::string>{"trvtestsoft.dll"})
            return 13;
        if (gLibInfoVectorPtr != nullptr || TRVTrace::s_defaultTracePtr != nullptr)
            return 14;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const std::string trace = readFile(path);
    EXPECT_NE(trace.find("shared object not open"), std::string::npos);
    EXPECT_NE(trace.find("TRVException(TRV_ERR_FREE_LIBRARY_FAILED), in trvcms/src/trvcmsglobal[284]:  "
                         "trv_free_library() returned error 1"),
              std::string::npos);
}

}  // namespace
