// Checks of the source-lock contract that hold both for TRVBASE itself and
// for the core's forwarders: each test binary calls the trv_src_ functions
// it links against.
#ifndef TRVTEST_SOURCELOCKCHECKS_H
#define TRVTEST_SOURCELOCKCHECKS_H

#include "trvbase.h"

#include <gtest/gtest.h>

namespace trvtest {

// A destroy that fails (the lock is held) leaves the handle usable, and a
// later destroy succeeds.
inline void expectFailedDestroyKeepsHandleUsable()
{
    void* lock = nullptr;
    ASSERT_EQ(trv_src_create(&lock, nullptr), 0);
    void* const before = lock;
    ASSERT_EQ(trv_src_lock(lock, nullptr), 0);
    EXPECT_NE(trv_src_destroy(lock, nullptr), 0);
    EXPECT_EQ(lock, before);
    EXPECT_EQ(trv_src_unlock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_lock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_unlock(lock, nullptr), 0);
    EXPECT_EQ(trv_src_destroy(lock, nullptr), 0);
}

}  // namespace trvtest

#endif
