// Allocation and source locks through the core, and the ASN.1 hooks.
#include "asn_memory.h"
#include "childprocess.h"
#include "sourcelockchecks.h"
#include "trvasnmemory.h"
#include "trvsysmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <vector>

namespace {

TEST(TrvCoreMemory, StrdupCases)
{
    struct Case {
        const char* text;
    } cases[] = {{""}, {"a"}, {"key database file"}};
    EXPECT_EQ(trv_strdup(nullptr, nullptr), nullptr);
    for (const Case& c : cases) {
        // The second argument is no usable address, so the test passes only if trv_strdup does not
        // dereference it.
        char* copy = trv_strdup(c.text, reinterpret_cast<void*>(0x10));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.text);
        EXPECT_STREQ(copy, c.text);
        trv_free(copy, nullptr);
    }
}

TEST(TrvCoreMemory, AsnHooksShareTheAllocator)
{
    // Eight elements of eight bytes, hence the 64 bytes checked below.
    auto* zeroed = static_cast<unsigned char*>(trvasn_calloc(8, 8));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(zeroed[i], 0);
    // A pattern other than zero shows that the resize carries the contents over; index 63 is the
    // last byte of the old block. After the resize only the new pointer may be used.
    memset(zeroed, 0xA5, 64);
    auto* grown = static_cast<unsigned char*>(trvasn_realloc(zeroed, 1000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[63], 0xA5);
    trv_free(grown, nullptr);  // any of the functions may release a block

    void* block = trv_malloc(16, nullptr);
    ASSERT_NE(block, nullptr);
    // The other direction: a block from trv_malloc goes back through the ASN.1 hook, which also
    // accepts null.
    trvasn_free(block);
    trvasn_free(nullptr);
}

TEST(TrvCoreMemory, AsnHooksFitTheRuntimeRecord)
{
    // Building the record shows that the hooks' signatures fit, and the calls below go through its
    // members as a user of the record would.
    const memory_funcs_t hooks(trvasn_malloc, trvasn_free, trvasn_realloc, trvasn_calloc);
    void* block = hooks.calloc(4, 4);
    ASSERT_NE(block, nullptr);
    block = hooks.realloc(block, 64);
    ASSERT_NE(block, nullptr);
    hooks.free(block);
}

TEST(TrvCoreMemory, AsnHooksRefuseSizesBeyond32Bits)
{
    // This needs an unsigned long wider than 32 bits; otherwise the sum itself would wrap to 0.
    const unsigned long tooBig = static_cast<unsigned long>(UINT_MAX) + 1;  // 0 once cut to 32 bits
    EXPECT_EQ(trvasn_malloc(tooBig), nullptr);
    // Either factor alone can be too large, so calloc has to check both.
    EXPECT_EQ(trvasn_calloc(tooBig, 1), nullptr);
    EXPECT_EQ(trvasn_calloc(1, tooBig), nullptr);

    auto* block = static_cast<char*>(trvasn_malloc(4));
    ASSERT_NE(block, nullptr);
    memcpy(block, "abc", 4);
    EXPECT_EQ(trvasn_realloc(block, tooBig), nullptr);
    EXPECT_STREQ(block, "abc");  // a refused resize keeps the block
    trvasn_free(block);
}

TEST(TrvCoreSourceLock, FailedDestroyLeavesHandleUsable)
{
    trvtest::expectFailedDestroyKeepsHandleUsable();
}

#if defined(__SANITIZE_ADDRESS__)
TEST(TrvCoreSourceLock, FailedCreateLeavesHandleAsItWas)
{
    GTEST_SKIP() << "the sanitizer allocator aborts instead of failing";
}
#else
// Uses up the heap under an address-space limit, so that the cell
// allocation inside TRVBASE fails for real.
int createWithExhaustedHeap()
{
    // Returns 0 on success, 10 to 13 when the shortage could not be set up, 20 for a wrong error
    // code and 21 for a changed handle. Run it only in a child: the limit and the used-up heap
    // stay with the process.
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return 10;
    // The first number in statm is the process's total address space in pages.
    FILE* statm = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1)
        return 11;
    fclose(statm);
    // Allows 1 MiB more than is already mapped, taking pages of 4096 bytes: 10000 pages give
    // 40960000 + 1048576 bytes. The small margin keeps the loop below short.
    limit.rlim_cur = pages * 4096 + (1 << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 12;
    // Sizes fall from 64 KiB to 1 byte: large blocks use up most of the space quickly and small
    // ones fill the gaps they leave. Nothing is freed, since the heap must stay full for the call
    // under test.
    for (size_t size : {size_t(1) << 16, size_t(4096), size_t(256), size_t(64), size_t(40),
                        size_t(24), size_t(8), size_t(1)}) {
        // Kept in a volatile sink, so the compiler cannot drop the calls.
        for (void* volatile block = malloc(size); block != nullptr; block = malloc(size)) {
        }
    }
    // If a block of mutex size can still be had, the creation might succeed and prove nothing, so
    // that is reported as a failed setup.
    if (malloc(sizeof(pthread_mutex_t)) != nullptr)
        return 13;
    void* sentinel = reinterpret_cast<void*>(0x5a5a);
    void* lock = sentinel;
    const int rc = trv_src_create(&lock, nullptr);
    if (rc != TRVBASE_ERR_BAD_ALLOC) {
        fprintf(stderr, "trv_src_create gave %d\n", rc);
        return 20;
    }
    return lock == sentinel ? 0 : 21;
}

TEST(TrvCoreSourceLock, FailedCreateLeavesHandleAsItWas)
{
    EXPECT_EQ(trvtest::runInChild(createWithExhaustedHeap), 0);
}
#endif

}  // namespace
