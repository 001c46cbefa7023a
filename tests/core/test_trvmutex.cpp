/*
 * Checks the mutex, its scope-bound locker and the thread wrapper, including the error codes and
 * messages they raise. The mutex is recursive for its owner, so the tests balance locks against
 * unlocks and use a refused unlock, code 571007, as proof that the caller does not hold it.
 * raisedCode turns such an exception into a number that can be compared.
 */
#include "trvexception.h"
#include "trvmutex.h"
#include "trvthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <stdexcept>
#include <thread>

namespace {

// The code of the TRVException that call raises, 0 when it raises none.
template <class F>
int raisedCode(F call)
{
    try {
        call();
    } catch (const TRVException& e) {
        return e.getError();
    }
    return 0;
}

TEST(TRVMutex, OwnerMayLockAgainAndUnlocksOncePerLock)
{
    TRVMutex mutex;
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.unlock(), 0);

    // Still held after one of two unlocks: another thread may not release it.
    int foreign = 0;
    // The exception is caught inside the thread; one that left the thread function would end the
    // process through std::terminate.
    std::thread other([&] { foreign = raisedCode([&] { mutex.unlock(); }); });
    other.join();
    EXPECT_EQ(foreign, 571007);

    EXPECT_EQ(mutex.unlock(), 0);
    // Two locks have been matched by two unlocks, so a third finds nothing held.
    EXPECT_EQ(raisedCode([&] { mutex.unlock(); }), 571007);
}

TEST(TRVMutex, UnlockFailureNamesTheCall)
{
    TRVMutex mutex;
    try {
        mutex.unlock();
        FAIL() << "no exception";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), 571007);
        EXPECT_EQ(e.getFile().compare("trvcms/src/trvmutex"), 0);
        EXPECT_EQ(e.getLine(), 91);
        // Unlocking a source lock nobody holds is the host's EPERM.
        EXPECT_EQ(e.getMessage(), TRVString(("trv_src_unlock() returned error " + std::to_string(EPERM)).c_str()));
    }
}

TEST(TRVMutex, SerialisesThreads)
{
    TRVMutex mutex;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            TRVMutexLocker locker(&mutex);
            // The counter is a plain long, guarded by the mutex alone; lost updates would leave it
            // below 3 x 20000 = 60000.
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

TEST(TRVMutexLocker, ReleasesDuringUnwinding)
{
    TRVMutex mutex;
    EXPECT_THROW(
        {
            TRVMutexLocker outer(&mutex);
            TRVMutexLocker inner(&mutex);
            throw std::runtime_error("leave the scope");
        },
        std::runtime_error);
    // Both takes were released: the mutex is not held any more.
    EXPECT_EQ(raisedCode([&] { mutex.unlock(); }), 571007);
}

// The argument must point to a std::atomic<int> that lives until the thread has ended.
void countUp(void* argument)
{
    ++*static_cast<std::atomic<int>*>(argument);
}

TEST(TRVThread, RunsAndIsWaitedFor)
{
    std::atomic<int> runs{0};
    TRVThread* thread = TRVThread::create(countUp, &runs);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->waitForExit(), 0);
    EXPECT_EQ(runs.load(), 1);
    // Already ended and waited for.
    EXPECT_EQ(thread->waitForExit(), 0);
    // The caller owns the object create returned, and deletes it after the wait.
    delete thread;
}

TEST(TRVThread, NullStartFunctionIsRefused)
{
    try {
        TRVThread::create(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), 571009);
        EXPECT_EQ(e.getLine(), 76);
        EXPECT_EQ(e.getFile().compare("trvcms/src/trvthread"), 0);
        EXPECT_EQ(e.getMessage(), TRVString(("trv_thread_create() returned error " + std::to_string(EINVAL)).c_str()));
    }
}

}  // namespace
