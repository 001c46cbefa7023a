/*
 * Checks the base library's memory functions, version string and source lock through their C-style
 * calls, whose last argument is a pointer that is null in most of the calls here. The memory tests
 * pass blocks from one function to another and free them at the end. The lock tests create a
 * handle, take and release it from one or more threads, and destroy it once it is released.
 */
#include "trvbase.h"
#include "sourcelockchecks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

TEST(TrvBaseMemory, StrdupCases)
{
    EXPECT_EQ(trv_strdup(nullptr, nullptr), nullptr);

    char* empty = trv_strdup("", nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    trv_free(empty, nullptr);

    const char* text = "key database";
    // 0x1234 is no usable address, so the copy must succeed without reading through the last
    // argument.
    char* copy = trv_strdup(text, reinterpret_cast<void*>(0x1234));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    trv_free(copy, nullptr);
}

TEST(TrvBaseMemory, BlocksMoveBetweenFunctions)
{
    auto* zeroed = static_cast<unsigned char*>(trv_calloc(16, 4, nullptr));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(zeroed[i], 0);
    auto* grown = static_cast<unsigned char*>(trv_realloc(zeroed, 4096, nullptr));
    ASSERT_NE(grown, nullptr);
    // Byte 63 is the last of the 16 * 4 = 64 zeroed bytes, so it shows that growing kept the old
    // contents. The bytes from 64 on have no defined value and are not checked.
    EXPECT_EQ(grown[63], 0);
    trv_free(grown, nullptr);

    void* fresh = trv_realloc(nullptr, 8, nullptr);
    EXPECT_NE(fresh, nullptr);
    trv_free(fresh, nullptr);
    trv_free(nullptr, nullptr);
}

TEST(TrvBaseVersion, SameAddressEveryCall)
{
    const char* first = trv_version(nullptr);
    // EXPECT_EQ on two char pointers compares addresses, not text; the text is checked separately
    // below.
    EXPECT_EQ(first, trv_version(reinterpret_cast<void*>(1)));
    EXPECT_STREQ(first, "0101");
}

TEST(TrvBaseSourceLock, OwnerMayTakeAgain)
{
    void* lock = nullptr;
    ASSERT_EQ(trv_src_create(&lock, nullptr), 0);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(trv_src_lock(lock, nullptr), 0);
    // A lock that is not recursive would hang or fail here. Each take needs its own release before
    // the destroy.
    EXPECT_EQ(trv_src_lock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_unlock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_unlock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_destroy(lock, nullptr), 0);
}

TEST(TrvBaseSourceLock, UnlockByOtherThreadFails)
{
    void* lock = nullptr;
    ASSERT_EQ(trv_src_create(&lock, nullptr), 0);
    ASSERT_EQ(trv_src_lock(lock, nullptr), 0);
    int foreign = 0;
    int foreignLock = 0;
    std::thread other([&] {
        foreign = trv_src_unlock(lock, nullptr);
        // A try, because a blocking lock would wait for the main thread, which is itself waiting
        // in join.
        foreignLock = pthread_mutex_trylock(static_cast<pthread_mutex_t*>(lock));
    });
    other.join();
    EXPECT_EQ(foreign, EPERM);
    EXPECT_EQ(foreignLock, EBUSY);  // still held by this thread
    EXPECT_EQ(trv_src_unlock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_destroy(lock, nullptr), 0);
}

TEST(TrvBaseSourceLock, OtherThreadWaitsForOwner)
{
    void* lock = nullptr;
    ASSERT_EQ(trv_src_create(&lock, nullptr), 0);
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            trv_src_lock(lock, nullptr);
            // A plain int guarded by the source lock alone: two threads of 10000 rounds give
            // 20000, and a lost update would leave less.
            ++counter;
            trv_src_unlock(lock, nullptr);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(trv_src_destroy(lock, nullptr), 0);
}

TEST(TrvBaseSourceLock, FailedDestroyKeepsHandleUsable)
{
    trvtest::expectFailedDestroyKeepsHandleUsable();
}

}  // namespace
