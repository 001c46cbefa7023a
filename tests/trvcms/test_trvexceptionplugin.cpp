/*
 * Loads a test plug-in at run time and checks that an exception thrown inside it is caught here,
 * once by its own class and once by its base.
 */
#include "trvexception.h"
#include "trvkryexception.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(TRVExceptionAcrossLibraries, PluginThrowsWhatTheCallerCatches)
{
    // RTLD_LOCAL keeps the plug-in's symbols out of the global scope, so matching the exception
    // type cannot lean on them being visible there.
    void* module = dlopen(TRV_LIB_DIR "/libtrvtest_thrower.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto raise = reinterpret_cast<void (*)(int)>(dlsym(module, "trvtest_throw_kry"));
    ASSERT_NE(raise, nullptr);

    bool caughtByClass = false;
    try {
        raise(TRVKRY_ERR_SIGNATURE_FAILED);
    } catch (const TRVKRYException& e) {
        caughtByClass = true;
        EXPECT_EQ(e.getError(), TRVKRY_ERR_SIGNATURE_FAILED);
    }
    EXPECT_TRUE(caughtByClass);

    try {
        raise(TRVKRY_ERR_DIGEST_FAILED);
        ADD_FAILURE() << "nothing was thrown";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getInstanceName(), TRVString("TRVKRYException"));
        EXPECT_EQ(e.getMessage(), TRVString("thrown in a plug-in"));
    }
    // Closed after both handlers have ended, when no exception raised by the plug-in is alive any
    // more.
    dlclose(module);
}

}  // namespace
