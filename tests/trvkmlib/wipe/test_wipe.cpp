// No password byte is left in memory given back: every block freed
// through trv_free, the buffers' memory functions or operator delete is
// searched for the password while the library works, on success and on
// every failure path.  This program replaces trv_free and operator delete
// for the whole process, so it runs apart from the other tests.
#include "../kmtest.h"
#include "pluginloads.h"
#include "recordingmemory.h"
#include "trvkmrecords.h"
#include "scratchdir.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<bool> s_watching{false};
std::atomic<int> s_leaks{0};
char s_secret[64];
size_t s_secretLength = 0;

void inspect(void* block)
{
    if (block == nullptr || !s_watching || s_secretLength == 0)
        return;
    if (memmem(block, malloc_usable_size(block), s_secret, s_secretLength) != nullptr) {
        ++s_leaks;
        if (std::getenv("TRVTEST_WIPE_ABORT"))
            std::abort();
    }
}

// Out of line, so the compiler does not pair the free with a new.
__attribute__((noinline)) void release(void* block)
{
    inspect(block);
    std::free(block);
}

}  // namespace

extern "C" void trv_free(void* block, void*)
{
    release(block);
}

// Under AddressSanitizer the sanitizer's own allocation operators stay:
// plug-ins it loads allocate with them.
#ifndef __SANITIZE_ADDRESS__
#define TRVTEST_WATCH_DELETE 1

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
#endif

namespace {

using namespace kmtest;

class Watch {
public:
    explicit Watch(const std::string& secret)
    {
        std::memcpy(s_secret, secret.data(), secret.size());
        s_secretLength = secret.size();
        s_leaks = 0;
        s_watching = true;
    }
    ~Watch()
    {
        s_watching = false;
        s_secretLength = 0;
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

class PasswordWipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        useFakeStore();
        ASSERT_EQ(TRVKM_Init(), 0);
    }
    trvtest::ScratchDir dir;
};

TEST_F(PasswordWipe, TheWatchSeesWhatTheLibraryFrees)
{
    Watch watch("Zq7#seen");
    TRVKM_Free(TRVKM_Strdup("Zq7#seen"));
    delete new std::string(40, 'x');
    delete new std::string("-----Zq7#seen-----------------------");
#ifdef TRVTEST_WATCH_DELETE
    EXPECT_EQ(s_leaks, 2);
#else
    EXPECT_EQ(s_leaks, 1);
#endif
}

// Creates, opens, stashes and fails in every way the life cycle can, under
// the watch for each password; leaks counted through every way memory goes
// back.
void exercise(const trvtest::ScratchDir& dir, bool withFailingStore)
{
    // Two passwords: one resolved through the cut forms, one copied.
    for (const std::string& pw : {std::string("Zq7#long-Secret"), std::string("Zq7#shr")}) {
        SCOPED_TRACE(::testing::Message() << pw.size() << " characters");
        const std::string kdb = dir.file("w" + std::to_string(pw.size()) + ".kdb");
        const std::string expired = dir.file("x" + std::to_string(pw.size()) + ".kdb");
        const std::string wrong = pw + "-x";
        int leaks = 0;
        bool buffersLeaked = false;
        {
            trvtest::RecordingMemory buffers;
            {
                Watch watch(pw);
                TRVKM_DB_HANDLE handle = 0;
                EXPECT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), pw.c_str(), 0, &handle), 0);
                TRVKM_DB_HANDLE again = 0;
                EXPECT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), pw.c_str(), 0, &again), TRVKM_ERR_DATABASE_ALREADY_EXISTS);
                EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
                EXPECT_EQ(TRVKM_OpenKeyDb(kdb.c_str(), pw.c_str(), &handle), 0);
                EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
                EXPECT_NE(TRVKM_OpenKeyDb(kdb.c_str(), pw.substr(0, 6).c_str(), &handle), 0);
                EXPECT_NE(TRVKM_OpenKeyDb(dir.file("none.kdb").c_str(), pw.c_str(), &handle), 0);
                EXPECT_EQ(TRVKM_CreateNewKeyDb(expired.c_str(), pw.c_str(), 1000, &handle), 0);
                EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
                EXPECT_EQ(TRVKM_OpenKeyDb(expired.c_str(), pw.c_str(), &handle), TRVKM_ERR_PASSWORD_EXPIRATION_TIME);
                long expiry = 0;
                EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(kdb.c_str(), pw.c_str(), &expiry), 0);
                EXPECT_EQ(TRVKM_StashKeyDbPwd(kdb.c_str(), pw.c_str()), 0);
                if (withFailingStore) {
                    EXPECT_EQ(TRVKM_CreateNewKeyDb(dir.file("f.kdb").c_str(), pw.c_str(),
                                                   FakeStoreManager::FAILING_EXPIRY, &handle),
                              TRVKM_ERR_DATABASE_WRITE);
                }
                leaks = s_leaks;
            }
            {
                // The wrong password must not linger either.
                Watch watch(wrong);
                TRVKM_DB_HANDLE handle = 0;
                EXPECT_NE(TRVKM_OpenKeyDb(kdb.c_str(), wrong.c_str(), &handle), 0);
                EXPECT_NE(TRVKM_StashKeyDbPwd(kdb.c_str(), wrong.c_str()), 0);
                leaks += s_leaks;
            }
            buffersLeaked = buffers.freedHolding(Bytes(pw.begin(), pw.end())) ||
                            buffers.freedHolding(Bytes(wrong.begin(), wrong.end()));
            EXPECT_GT(buffers.freedCount(), 0u);
        }
        EXPECT_EQ(leaks, 0);
        EXPECT_FALSE(buffersLeaked);
    }
}

// Over the real store: this must be the program's first use of connectDB,
// as the double takes the store's key for good once installed.
TEST(PasswordWipeOnTheFileStore, NoFreedBlockHoldsThePassword)
{
    if (trvtestLoadedProbe("libtrvteststore.so") != nullptr)
        GTEST_SKIP() << "the store double answers connectDB in this process";
    if (!trvtest::fileStoreLoads())
        GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
    ASSERT_EQ(TRVKM_Init(), 0);
    trvtest::ScratchDir dir;
    exercise(dir, false);
}

TEST_F(PasswordWipe, NoFreedBlockHoldsThePassword)
{
    exercise(dir, true);
}

// A private key between its encrypted and clear items: neither the
// password nor the key's bytes stay in memory given back, the items
// released with their Free functions.
TEST_F(PasswordWipe, PrivateKeyItemsLeaveNeitherKeyNorPassword)
{
    const Bytes clear = fixture::readBytes(fixture::path("trvkmlib/key.p8"));
    const std::string password = "Zq7#key-item";
    // 48 bytes from within the private exponent.
    const std::string keyBytes(clear.begin() + 200, clear.begin() + 248);
    for (const std::string& secret : {password, keyBytes}) {
        trvtest::RecordingMemory buffers;
        {
            Watch watch(secret);
            TRVKM_EPKIItem* epki = nullptr;
            ASSERT_EQ(TRVKM_GetEPKIItemFromPrivateKey(clear.data(), unsigned(clear.size()), password.c_str(), &epki),
                      0);
            TRVKM_PrivKeyInfoItem* key = nullptr;
            ASSERT_EQ(TRVKM_GetPrivKeyInfoItemFromEPKIItem(epki, password.c_str(), &key), 0);
            // Compared in place: a copy here would be the test's own leak.
            EXPECT_TRUE(key->privKeyInfoBERLen == clear.size() &&
                        std::memcmp(key->privKeyInfoBER, clear.data(), clear.size()) == 0);
            TRVKM_FreePrivKeyInfoItem(key);
            EXPECT_NE(TRVKM_GetPrivKeyInfoItemFromEPKIItem(epki, "Zq7#wrong", &key), 0);
            TRVKM_FreeEPKIItem(epki);
            EXPECT_EQ(s_leaks, 0) << (secret == password ? "password" : "key");
        }
        EXPECT_FALSE(buffers.freedHolding(Bytes(secret.begin(), secret.end())))
            << (secret == password ? "password" : "key");
    }
}

}  // namespace
