// The inline common cases of the identifier and length readers, the buffer
// and the read budget, at the edges where they hand over to the general
// code: both sides must give the same results.
#include "asn1.h"
#include "asn_buffer.h"
#include "asn_read_budget.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>

using namespace asntest;

namespace {

struct TypeCase {
    const char* in;
    int rc;
    unsigned long tag;
    int constructed, cls;
    unsigned long consumed;
};

TEST(AsnFastPaths, IdentifiersAroundTheOneByteForm)
{
    const TypeCase cases[] = {
        {"00", 0, 0, 0, 0, 1},
        {"1E 05", 0, 30, 0, 0, 1},          // the largest one-byte tag
        {"FE", 0, 30, 1, 3, 1},
        {"1F 1F", 0, 31, 0, 0, 2},          // the smallest that needs two
        {"BF 1F 00", 0, 31, 1, 2, 2},
        {"1F 7F", 0, 127, 0, 0, 2},
        {"1F 81 00", 0, 128, 0, 0, 3},
        {"1F", ASN_NO_MORE_DATA, 0, 0, 0, 0},
        {"FF", ASN_NO_MORE_DATA, 0, 0, 0, 0},
    };
    for (const TypeCase& c : cases) {
        const Bytes in = hex(c.in);
        const unsigned char* p = in.data();
        unsigned long left = in.size();
        unsigned long tag = 0;
        int constructed = -1, cls = -1;
        EXPECT_EQ(AsnGetType(&p, &left, &tag, &constructed, &cls), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(tag, c.tag) << c.in;
            EXPECT_EQ(constructed, c.constructed) << c.in;
            EXPECT_EQ(cls, c.cls) << c.in;
        }
        EXPECT_EQ(static_cast<unsigned long>(p - in.data()), c.consumed) << c.in;
        EXPECT_EQ(left, in.size() - c.consumed) << c.in;
    }
}

struct LengthCase {
    const char* in;
    int rc;
    int definite;
    unsigned long length;
    unsigned long consumed;
};

TEST(AsnFastPaths, LengthsAroundTheShortAndTwoByteForms)
{
    const LengthCase cases[] = {
        {"00", 0, 1, 0, 1},
        {"7F 00", 0, 1, 127, 1},
        {"81 7F", 0, 1, 127, 2},            // non-minimal is accepted
        {"81 80", 0, 1, 128, 2},
        {"81 FF 00", 0, 1, 255, 2},
        {"82 00 FF", 0, 1, 255, 3},
        {"82 01 00", 0, 1, 256, 3},
        {"82 FF FF", 0, 1, 65535, 3},
        {"83 01 00 00", 0, 1, 65536, 4},
        {"80 00", 0, 0, 0, 1},              // indefinite
        {"81", ASN_NO_MORE_DATA, 0, 0, 0},
        {"82 01", ASN_NO_MORE_DATA, 0, 0, 0},
        {"83 01 00", ASN_NO_MORE_DATA, 0, 0, 0},
        {"85 00 00 00 01 00", 0, 1, 256, 6},
        {"85 01 00 00 00 00", ASN_NO_MORE_DATA, 0, 0, 0},
        {"FF", ASN_NO_MORE_DATA, 0, 0, 0},
    };
    for (const LengthCase& c : cases) {
        const Bytes in = hex(c.in);
        const unsigned char* p = in.data();
        unsigned long left = in.size();
        int definite = -1;
        unsigned long length = 99;
        EXPECT_EQ(AsnGetLength(&p, &left, &definite, &length), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(definite, c.definite) << c.in;
            EXPECT_EQ(length, c.length) << c.in;
        }
        EXPECT_EQ(static_cast<unsigned long>(p - in.data()), c.consumed) << c.in;
        EXPECT_EQ(left, in.size() - c.consumed) << c.in;
    }
}

// An allocator that checks, as each block is freed, that it is all zero.
struct WipeCheck {
    std::map<void*, unsigned long> live;
    int freed_nonzero = 0, reallocs = 0;

    static void* do_malloc(void* ctx, unsigned long size)
    {
        void* p = std::malloc(size);
        static_cast<WipeCheck*>(ctx)->live[p] = size;
        return p;
    }
    static void do_free(void* ctx, void* block)
    {
        auto* w = static_cast<WipeCheck*>(ctx);
        const auto* bytes = static_cast<unsigned char*>(block);
        if (std::any_of(bytes, bytes + w->live[block], [](unsigned char b) { return b != 0; }))
            ++w->freed_nonzero;
        w->live.erase(block);
        std::free(block);
    }
    static void* do_realloc(void* ctx, void* block, unsigned long size)
    {
        auto* w = static_cast<WipeCheck*>(ctx);
        ++w->reallocs;
        w->live.erase(block);
        void* p = std::realloc(block, size);
        w->live[p] = size;
        return p;
    }
    static void* do_calloc(void* ctx, unsigned long count, unsigned long size)
    {
        return do_malloc(ctx, count * size);
    }
    memory_funcs_t funcs() { return memory_funcs_t(do_malloc, do_free, do_realloc, do_calloc, this); }
};

TEST(AsnFastPaths, SensitiveBufferFilledByteByByteIsWipedAtEveryGrowth)
{
    WipeCheck check;
    {
        buffer_t b(check.funcs(), ASN_SENSITIVE);
        for (int i = 0; i < 5000; ++i)
            b.append(static_cast<unsigned char>(0xA5));
        const unsigned char more[3] = {1, 2, 3};
        for (int i = 0; i < 500; ++i)
            b.append(more, sizeof more);
        EXPECT_EQ(b.length, 6500u);
    }
    EXPECT_EQ(check.reallocs, 0);
    EXPECT_EQ(check.freed_nonzero, 0);
    EXPECT_TRUE(check.live.empty());
}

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
