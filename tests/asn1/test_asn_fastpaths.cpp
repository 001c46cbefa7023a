// The inline common cases of the buffer and the read budget, at the edges
// where they hand over to the general code.  (The identifier and length
// readers' edges are in the reader's own tables.)
#include "asn_buffer.h"
#include "asn_codes.h"
#include "asn_read_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

TEST(AsnFastPaths, SensitiveRoomIsWipedWhenTheBufferEnds)
{
    unsigned char room[16];
    {
        buffer_t b(room, sizeof room, ASN_SENSITIVE);
        b.append(reinterpret_cast<const unsigned char*>("secret"), 6);
    }
    EXPECT_EQ(std::count(room, room + sizeof room, 0), 16);
}

// The inline path stops exactly where the budget does: a read over n bytes
// may hold limit_for(n) and no byte more.
TEST(AsnFastPaths, BudgetIsSpentOnlyPastItsLimit)
{
    EXPECT_FALSE(asn_read_budget::exhausted());
    asn_read_budget::charge(1UL << 40);   // outside a read: nothing
    const unsigned long limit = asn_read_budget::limit_for(100);
    {
        asn_read_budget budget(100);
        ASSERT_TRUE(budget.outermost());
        asn_read_budget::charge(1000);
        asn_read_budget::credit(1000);
        asn_read_budget::charge(limit - ASN_READ_BLOCK_OVERHEAD);
        EXPECT_EQ(budget.peak(), limit);
        EXPECT_FALSE(asn_read_budget::exhausted());
        {
            asn_read_budget inner(5);
            EXPECT_FALSE(inner.outermost());
            asn_read_budget::charge(0);
            EXPECT_EQ(inner.result(0), 0);
        }
        EXPECT_TRUE(asn_read_budget::exhausted());
        EXPECT_EQ(budget.peak(), limit + ASN_READ_BLOCK_OVERHEAD);
        EXPECT_EQ(budget.result(0), ASN_INVALID_ENCODING);
    }
    EXPECT_FALSE(asn_read_budget::exhausted());
    {
        asn_read_budget budget(100);
        asn_read_budget::charge(1UL << 40);   // a block too large for the inline path
        EXPECT_TRUE(asn_read_budget::exhausted());
        EXPECT_EQ(budget.peak(), (1UL << 40) + ASN_READ_BLOCK_OVERHEAD);
    }
}

// A read on one thread is no read on another.
TEST(AsnFastPaths, BudgetBelongsToItsThread)
{
    asn_read_budget mine(10);
    asn_read_budget::charge(1UL << 40);
    ASSERT_TRUE(asn_read_budget::exhausted());
    std::thread other([] {
        EXPECT_FALSE(asn_read_budget::exhausted());
        asn_read_budget theirs(10);
        EXPECT_TRUE(theirs.outermost());
        asn_read_budget::charge(100);
        EXPECT_FALSE(asn_read_budget::exhausted());
        EXPECT_EQ(theirs.peak(), 100 + ASN_READ_BLOCK_OVERHEAD);
    });
    other.join();
    EXPECT_EQ(mine.peak(), (1UL << 40) + ASN_READ_BLOCK_OVERHEAD);
}

}  // namespace
