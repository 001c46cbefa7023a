// The key-management library over the real file store plug-in, end to end.
#include "commandrunner.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "trvkm.h"
#include "trvkmcms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class OnTheFileStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!trvtest::fileStoreLoads())
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
    }

    trvtest::ScratchDir dir;
};

TEST_F(OnTheFileStore, ANewUsersFirstProgram)
{
    const CommandResult run = runCommand({TRV_BIN_DIR "/trvkmnewuser", dir.path()});
    EXPECT_EQ(run.status, 0) << std::string(run.out.begin(), run.out.end());
}

TEST_F(OnTheFileStore, PasswordsStoredCut)
{
    const std::string twelve = "abcdefghijkl";
    const std::string forty(40, 'q');
    for (const auto& [name, stored] : {std::make_pair(std::string("eight.kdb"), twelve.substr(0, 8)),
                                       std::make_pair(std::string("thirtytwo.kdb"), forty.substr(0, 32))}) {
        TRVKM_DB_HANDLE handle = 0;
        ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file(name).c_str(), stored.c_str(), 0, &handle), 0);
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        const std::string given = name == "eight.kdb" ? twelve : forty;
        ASSERT_EQ(TRVKM_OpenKeyDb(dir.file(name).c_str(), given.c_str(), &handle), 0) << name;
        {
            KMCMSDBEntryHold hold(handle);
            char held[TRVKM_MAX_PASSWORD + 1];
            EXPECT_EQ(DBList_getKeyDbPwd(hold.entry(), held, sizeof held), 0);
            EXPECT_EQ(std::string(held), stored);
        }
        EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        long expiry = -1;
        EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(dir.file(name).c_str(), given.c_str(), &expiry), 0);
        EXPECT_EQ(expiry, 0);
    }
}

// The same program over the file store double, preloaded: what it checks
// holds before the real store is there too.
TEST(OverTheStoreDouble, ANewUsersFirstProgram)
{
    trvtest::ScratchDir dir;
    const CommandResult run = runCommand({"/usr/bin/env", "LD_PRELOAD=" TRV_LIB_DIR "/libtrvkmfakestore.so",
                                          "ASAN_OPTIONS=verify_asan_link_order=0",
                                          TRV_BIN_DIR "/trvkmnewuser", dir.path()});
    EXPECT_EQ(run.status, 0) << std::string(run.out.begin(), run.out.end());
}

// A key file named like a request file keeps its request table apart.
TEST_F(OnTheFileStore, KeyFileNamedLikeARequestFile)
{
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file("keys.rdb").c_str(), "pw", 0, &handle), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    for (const char* name : {"keys.rdb", "keys.rdb.rdb", "keys.crl"})
        EXPECT_TRUE(TRVKM_IsFilePresent(dir.file(name).c_str())) << name;
    ASSERT_EQ(TRVKM_OpenKeyDb(dir.file("keys.rdb").c_str(), "pw", &handle), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    EXPECT_EQ(TRVKM_RemoveKeyDb(dir.file("keys.rdb").c_str()), 0);
    for (const char* name : {"keys.rdb", "keys.rdb.rdb", "keys.crl"})
        EXPECT_FALSE(TRVKM_IsFilePresent(dir.file(name).c_str())) << name;
}

}  // namespace
