// Threads, identifiers and sleeping.
#include "childprocess.h"
#include "trvatomic.h"
#include "trvprocess.h"
#include "trvsysthread.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exercises thread creation, waiting and destruction, the process and thread identifiers, and
// sleeping. recordRun executes on the new thread and fills the Record it is given, storing
// argument and tid first and setting ran last with an atomic swap, so that ran marks the record as
// filled. The Record has to outlive the thread that writes to it.
struct Record {
    int32_t ran = 0;
    int32_t tid = 0;
    void* argument = nullptr;
};

void recordRun(void* raw)
{
    auto* record = static_cast<Record*>(raw);
    record->argument = raw;
    record->tid = static_cast<int32_t>(trv_gettid());
    trv_atomic_swap(&record->ran, 1);
}

// Linux lists a process's threads as directories under /proc/self/task, so stat fails once the
// thread is gone.
bool taskExists(int32_t tid)
{
    struct stat info {};
    return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &info) == 0;
}

TEST(TrvThread, RunsStartWithArgument)
{
    Record record;
    void* thread = nullptr;
    ASSERT_EQ(trv_thread_create(&thread, recordRun, &record), 0);
    ASSERT_NE(thread, nullptr);
    // Starts at 99 so that a wait which stores no exit code fails the check for 0.
    int exitCode = 99;
    EXPECT_EQ(trv_thread_waitforexit(thread, &exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(record.ran, 1);
    EXPECT_EQ(record.argument, &record);
    EXPECT_NE(static_cast<uint32_t>(record.tid), trv_gettid());
    EXPECT_EQ(trv_thread_destroy(thread), 0);
}

TEST(TrvThread, WaitOnEndedThreadSucceeds)
{
    Record record;
    void* thread = nullptr;
    ASSERT_EQ(trv_thread_create(&thread, recordRun, &record), 0);
    // Not a timing assumption: poll until the kernel has retired the task.
    while (trv_atomic_swap(&record.ran, 0) == 0 || taskExists(record.tid))
        trv_sleep(1);

    for (int wait = 0; wait < 2; ++wait) {  // the second finds it joined already
        // Set back to 99 in each round, so the second wait has to store 0 as well.
        int exitCode = 99;
        EXPECT_EQ(trv_thread_waitforexit(thread, &exitCode), 0) << "wait " << wait;
        EXPECT_EQ(exitCode, 0) << "wait " << wait;
    }
    EXPECT_EQ(trv_thread_destroy(thread), 0);
}

TEST(TrvThread, DestroyWithoutWaitLetsThreadFinish)
{
    // Nothing joins this thread, so the record is static and stays valid however late the thread
    // runs.
    static Record record;
    void* thread = nullptr;
    ASSERT_EQ(trv_thread_create(&thread, recordRun, &record), 0);
    EXPECT_EQ(trv_thread_destroy(thread), 0);
    // The swap reads the flag and clears it in one step; reading 1 proves that the thread ran
    // although its handle may already have been destroyed.
    while (trv_atomic_swap(&record.ran, 0) == 0)
        trv_sleep(1);
}

TEST(TrvThread, FailedCreateLeavesHandleNull)
{
    // A non-null start value, so that finding null afterwards proves the failed call wrote to the
    // handle.
    void* thread = reinterpret_cast<void*>(0x1);
    EXPECT_NE(trv_thread_create(&thread, nullptr, nullptr), 0);
    EXPECT_EQ(thread, nullptr);
    EXPECT_NE(trv_thread_create(nullptr, recordRun, nullptr), 0);
}

TEST(TrvProcess, IdentifiersAreTheKernels)
{
    EXPECT_EQ(trv_getpid(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(trv_gettid(), trv_getpid()) << "the main thread's id is the process id";
    // Taken before the child starts. The child answers 0 only if its own process id differs from
    // this one and equals its thread id; an id remembered from the parent would make it answer 1.
    const uint32_t parent = trv_getpid();
    // In a child both differ from the parent's.
    EXPECT_EQ(trvtest::runInChild([parent] {
                  return trv_getpid() != parent && trv_gettid() == trv_getpid() ? 0 : 1;
              }),
              0);
}

TEST(TrvProcess, SleepReturnsZero)
{
    EXPECT_EQ(trv_sleep(0), 0);
    EXPECT_EQ(trv_sleep(2), 0);
}

}  // namespace
