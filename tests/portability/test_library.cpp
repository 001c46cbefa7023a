// Loading plug-ins by their registry names ("x.dll").
#include "scratchdir.h"
#include "trvlibrary.h"
#include "trvpath.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

const std::string kLibDir = TRV_LIB_DIR;

// Asks the dynamic loader which shared object contains the address, and gives an empty string when
// it knows of none.
std::string fileOf(void* address)
{
    Dl_info info {};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(TrvLibrary, OriginalNameLoadsFromCoreDirectory)
{
    void* module = nullptr;
    ASSERT_EQ(trv_load_library("trvtestlib.dll", &module), 0) << dlerror();
    ASSERT_NE(module, nullptr);
    void* address = nullptr;
    ASSERT_EQ(trv_get_func_address(module, "trvtestlib_answer", &address), 0);
    // Calling the function shows that the address really is the library's code and not just some
    // non-null value.
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
    char real[TRV_PATH_MAX];
    // Both sides are resolved with realpath, because the loader may report the same file through a
    // symbolic link or a path with dots. This has to happen before the library is freed, while the
    // address still belongs to it.
    ASSERT_NE(realpath(fileOf(address).c_str(), real), nullptr);
    char expected[TRV_PATH_MAX];
    ASSERT_NE(realpath((kLibDir + "/libtrvtestlib.so").c_str(), expected), nullptr);
    EXPECT_STREQ(real, expected);
    EXPECT_EQ(trv_free_library(module), 0);
}

TEST(TrvLibrary, NameForms)
{
    // Each form names the same library: bare, without extension, with a directory.
    const std::string forms[] = {"trvtestlib", "trvtestlib.dll", kLibDir + "/trvtestlib.dll",
                                 kLibDir + "/./trvtestlib"};
    for (const std::string& name : forms) {
        void* module = nullptr;
        ASSERT_EQ(trv_load_library(name.c_str(), &module), 0) << name;
        void* address = nullptr;
        EXPECT_EQ(trv_get_func_address(module, "trvtestlib_answer", &address), 0) << name;
        EXPECT_EQ(trv_free_library(module), 0) << name;
    }
}

TEST(TrvLibrary, DotInADirectoryIsNoExtension)
{
    trvtest::ScratchDir dir;
    // The link gives a directory with a dot in its name. Cutting the path at its last dot would
    // leave ".../plugins" and lose the library name altogether.
    ASSERT_EQ(symlink(kLibDir.c_str(), dir.file("plugins.v2").c_str()), 0);
    void* module = nullptr;
    const std::string name = dir.file("plugins.v2/trvtestlib");
    ASSERT_EQ(trv_load_library(name.c_str(), &module), 0) << name;
    void* address = nullptr;
    EXPECT_EQ(trv_get_func_address(module, "trvtestlib_answer", &address), 0);
    EXPECT_EQ(trv_free_library(module), 0);
}

TEST(TrvLibrary, FailuresLeaveOutParameterAlone)
{
    // Never dereferenced; a failed call must leave exactly this value in the out parameter.
    void* const sentinel = reinterpret_cast<void*>(0x77);
    // TRV_PATH_MAX characters leave no room for the terminator in a buffer of that size.
    const std::string tooLong(TRV_PATH_MAX, 'a');
    const char* names[] = {"nosuchplugin.dll", "", ".dll", "dir.v2/", "trvtestlib.dll/x",
                           tooLong.c_str()};
    for (const char* name : names) {
        void* module = sentinel;
        EXPECT_NE(trv_load_library(name, &module), 0) << name;
        EXPECT_EQ(module, sentinel) << name;
    }
    void* module = nullptr;
    ASSERT_EQ(trv_load_library("trvtestlib.dll", &module), 0);
    void* address = sentinel;
    // The module is valid here, so only the symbol lookup can fail.
    EXPECT_NE(trv_get_func_address(module, "no_such_function", &address), 0);
    EXPECT_EQ(address, sentinel);
    EXPECT_EQ(trv_free_library(module), 0);
    EXPECT_NE(trv_load_library(nullptr, &module), 0);
    EXPECT_NE(trv_free_library(nullptr), 0);
}

}  // namespace
