/*
 * Exercises the registry that maps a key to a plug-in's factory, and the loading that fills it.
 * loadLibrary first looks for the key; if it is absent, the named library is loaded, registers its
 * factory itself, and the handle is recorded in the entry for the requested key. The tests read
 * the registry directly through gLibInfoVectorPtr and watch the plug-ins through their probes.
 * Registry and loaded libraries are shared by the tests of one process, so tests count relative to
 * the present size or remove what they added.
 */
#include "scratchdir.h"
#include "trvexception.h"
#include "trvlibrarymanager.h"
#include "trvtestplugin.h"
#include "trvtrace.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns a pointer into the registry itself, or null when the key is absent. Use it before
// entries are added or removed, and copy out what is needed later.
const LibraryInfo* entryOf(const char* key)
{
    for (const LibraryInfo& entry : *gLibInfoVectorPtr)
        if (entry.key == TRVString(key))
            return &entry;
    return nullptr;
}

// The keys the factory stands under, in registration order.  Tests look
// only at their own factories' entries: others may stay from earlier tests
// in the same process.
std::vector<std::string> keysOf(TRVLibraryFunction factory)
{
    std::vector<std::string> result;
    for (const LibraryInfo& entry : *gLibInfoVectorPtr)
        if (entry.function == factory)
            result.push_back(entry.key.c_str());
    return result;
}

void* factoryA(void*) { return nullptr; }
void* factoryB(void*) { return nullptr; }
void* factoryC(void*) { return nullptr; }

// Library names in the order they were unloaded. It is shared by the process, so clear it before a
// check.
std::vector<std::string> g_unloaded;
void noteUnload(const char* library) { g_unloaded.push_back(library); }

TEST(TRVLibraryManager, MissingLibraryRaises571011)
{
    try {
        TRVLibraryManager::loadLibrary("trvtestmissing", "trvtestmissing.dll");
        FAIL() << "no exception";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), 571011);
        EXPECT_EQ(e.getLine(), 130);
        EXPECT_EQ(e.getMessage(), TRVString("trv_load_library(trvtestmissing.dll) returned error 1"));
        std::ostringstream dump;
        e.dump(dump);
        EXPECT_NE(dump.str().find("WHAT       TRV_ERR_LOAD_LIBRARY_FAILED\n"), std::string::npos) << dump.str();
        EXPECT_NE(dump.str().find("WHERE      trvcms/src/trvlibrarymanager [130]\n"), std::string::npos)
            << dump.str();
    }
    // A failed load must leave no entry behind, or a later request for the key would find it.
    EXPECT_EQ(entryOf("trvtestmissing"), nullptr);
}

// The bytes the default trace receives while a load of the library fails.
std::string traceOfFailedLoad(const char* library)
{
    // The scratch directory has to outlive the reading below; the text is returned by value, so it
    // remains after the directory object is gone.
    trvtest::ScratchDir scratch;
    const std::string path = scratch.file("loader.trace");
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    EXPECT_EQ(trace->turnOn(1, 0xFFFFFFFF, 0xFFFFFFFF, path.c_str(), TRVTrace::defaultFileSize, 1), 1);
    EXPECT_THROW(TRVLibraryManager::loadLibrary("trvtestmissing", library), TRVException);
    // Tracing ends before the file is read, and the default trace is left off for the tests that
    // follow.
    trace->turnOff();

    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TRVLibraryManager, LoaderReasonGoesToTheTrace)
{
    // The library is asked for as "trvtestmissing.dll", but the loader's message names
    // "libtrvtestmissing.so", the host's form of the name.
    EXPECT_NE(traceOfFailedLoad("trvtestmissing.dll").find("libtrvtestmissing.so: cannot open shared object file"),
              std::string::npos);
}

// An empty name fails before the host loader is asked, so a reason left
// behind by an earlier failed dl call is not this failure's.
TEST(TRVLibraryManager, StaleLoaderReasonIsNotTraced)
{
    // RTLD_NOLOAD fails for a library that is not already loaded and leaves a dlerror text naming
    // it. Nothing here reads that text, so it is still pending when the next load fails.
    ASSERT_EQ(dlopen("libtrvteststale.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(traceOfFailedLoad("").find("libtrvteststale.so"), std::string::npos);
}

TEST(TRVLibraryManager, LoadsOnceAndReturnsTheFactory)
{
    TRVLibraryFunction factory = TRVLibraryManager::loadLibrary("krysoftware", "trvtestsoft.dll");
    ASSERT_NE(factory, nullptr);
    TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvtestsoft.so");
    ASSERT_NE(probe, nullptr);
    // The probe may have counted calls made earlier in this process, so the check is for one more
    // call, not for a fixed number.
    const int calls = probe->factoryCalls;
    EXPECT_EQ(factory(nullptr), probe);
    EXPECT_STREQ(probe->key, "krysoftware");
    EXPECT_EQ(probe->factoryCalls, calls + 1);

    const LibraryInfo* entry = entryOf("krysoftware");
    ASSERT_NE(entry, nullptr);
    // Copied out because the entry is gone after the dlclose below, and the pointer to it must not
    // be used then.
    void* handle = entry->handle;
    ASSERT_NE(handle, nullptr);

    EXPECT_EQ(TRVLibraryManager::loadLibrary("krysoftware", "trvtestsoft.dll"), factory);
    EXPECT_EQ(entryOf("krysoftware")->handle, handle);

    // Loaded once, so one close unloads it; the plug-in takes its entry away.
    probe->onUnload = noteUnload;
    g_unloaded.clear();
    // Closing the handle here is allowed only because the plug-in removes its entry while it
    // unloads. Were the entry to stay, the registry would keep a stale handle and a factory whose
    // code is no longer mapped.
    ASSERT_EQ(dlclose(handle), 0);
    EXPECT_EQ(g_unloaded, std::vector<std::string>{"trvtestsoft.dll"});
    EXPECT_EQ(entryOf("krysoftware"), nullptr);
    EXPECT_EQ(trvtestLoadedProbe("libtrvtestsoft.so"), nullptr);
}

TEST(TRVLibraryManager, EveryTestPluginRegistersItsKey)
{
    const char* const pairs[][2] = {
        {"krysoftware", "trvtestsoft.dll"}, {"trvdbfile", "trvteststore.dll"},
        {"trvvalnative", "trvtestchain.dll"}, {"trvpkcs11", "trvtesttoken.dll"},
        {"trvdirldap", "trvtestldap.dll"},
    };
    for (const auto& pair : pairs) {
        TRVLibraryFunction factory = TRVLibraryManager::loadLibrary(pair[0], pair[1]);
        ASSERT_NE(factory, nullptr) << pair[0];
        // The address of the local variable is just a distinct value, to see that the factory's
        // argument reaches the plug-in unchanged.
        auto* probe = static_cast<TRVTestPluginProbe*>(factory(&factory));
        EXPECT_STREQ(probe->key, pair[0]);
        EXPECT_STREQ(probe->library, pair[1]);
        EXPECT_EQ(probe->lastArgument, &factory);
        EXPECT_NE(entryOf(pair[0])->handle, nullptr);
    }
}

TEST(TRVLibraryManager, FactoryAnswerCanBeSetByATest)
{
    TRVLibraryFunction factory = TRVLibraryManager::loadLibrary("trvdbfile", "trvteststore.dll");
    ASSERT_NE(factory, nullptr);
    TRVTestPluginProbe* probe = trvtestLoadedProbe("libtrvteststore.so");
    probe->answer = [](void*) -> void* { return nullptr; };
    EXPECT_EQ(factory(nullptr), nullptr);
    // The library stays loaded after this test, so the answer is reset for later callers of the
    // same factory.
    probe->answer = nullptr;
}

TEST(TRVLibraryManager, LibraryRegisteringNothingGivesNull)
{
    const size_t entries = gLibInfoVectorPtr->size();
    EXPECT_EQ(TRVLibraryManager::loadLibrary("trvtestnone", "trvtestnone.dll"), nullptr);
    EXPECT_NE(trvtestLoadedProbe("libtrvtestnone.so"), nullptr);  // stays loaded
    EXPECT_EQ(gLibInfoVectorPtr->size(), entries);
}

TEST(TRVLibraryManager, LibraryRegisteringAnotherKeyGivesNull)
{
    // The library registers "trvtestother", not the key asked for. The result is therefore null,
    // and that entry keeps a null handle because the handle is not recorded under a key nobody
    // requested.
    EXPECT_EQ(TRVLibraryManager::loadLibrary("trvtestunregistered", "trvtestother.dll"), nullptr);
    const LibraryInfo* other = entryOf("trvtestother");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->handle, nullptr);
    EXPECT_EQ(entryOf("trvtestunregistered"), nullptr);
}

TEST(TRVLibraryManager, RegisteredKeyLoadsNothing)
{
    TRVLibraryManager::addLibEntry("trvtestkey", factoryA);
    // Loading "trvtestmissing.dll" would raise 571011, so getting factoryA back shows that a
    // registered key is answered without the loader.
    EXPECT_EQ(TRVLibraryManager::loadLibrary("trvtestkey", "trvtestmissing.dll"), factoryA);
    EXPECT_EQ(entryOf("trvtestkey")->handle, nullptr);
    TRVLibraryManager::removeLibEntries(factoryA);
}

TEST(TRVLibraryManager, AddKeepsTheFirstFactory)
{
    TRVLibraryManager::addLibEntry("trvtestkey", factoryA);
    TRVLibraryManager::addLibEntry("trvtestkey", factoryB);
    TRVLibraryManager::addLibEntry("TRVTESTKEY", factoryB);  // keys are case-sensitive
    EXPECT_EQ(keysOf(factoryA), std::vector<std::string>{"trvtestkey"});
    EXPECT_EQ(keysOf(factoryB), std::vector<std::string>{"TRVTESTKEY"});
    TRVLibraryManager::removeLibEntries(factoryA);
    TRVLibraryManager::removeLibEntries(factoryB);
}

TEST(TRVLibraryManager, RemoveTakesEveryEntryOfTheFactory)
{
    TRVLibraryManager::addLibEntry("one", factoryA);
    TRVLibraryManager::addLibEntry("two", factoryB);
    // "three" and "four" are neighbours of the same factory: a removal loop that stepped on after
    // erasing "three" would skip "four".
    TRVLibraryManager::addLibEntry("three", factoryA);
    TRVLibraryManager::addLibEntry("four", factoryA);
    TRVLibraryManager::addLibEntry("five", factoryB);

    const size_t entries = gLibInfoVectorPtr->size();
    TRVLibraryManager::removeLibEntries(factoryC);
    EXPECT_EQ(gLibInfoVectorPtr->size(), entries);

    TRVLibraryManager::removeLibEntries(factoryA);
    EXPECT_TRUE(keysOf(factoryA).empty());
    EXPECT_EQ(keysOf(factoryB), (std::vector<std::string>{"two", "five"}));
    TRVLibraryManager::removeLibEntries(factoryB);
    // Three entries of factoryA and two of factoryB have gone, which makes the 5.
    EXPECT_EQ(gLibInfoVectorPtr->size(), entries - 5);
}

}  // namespace
