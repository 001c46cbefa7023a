/*
 * Checks how buffers, allocator tables and read views treat memory: the capacity after each
 * growth, how often each allocator function is called, and what bytes a block still holds when it
 * is freed. The ownership tests hand a Recorder's functions to a buffer in an inner scope, so that
 * the buffer's destructor has run before the counts are read. The Recorder is declared outside
 * that scope because the buffer calls back into it until the end. Refusals arrive as thrown C
 * strings, so the tests catch const char*, compare the text and then, after a refused growth,
 * check that the buffer is unchanged.
 */
#include "asn_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// An allocator that remembers every block's size, counts realloc calls and
// checks, when a block is freed, whether every byte of it was zero.
struct Recorder {
    // Sizes are kept by address because do_free is given only the block. An empty map at the end
    // of a test means that every recorded block came back.
    std::map<void*, unsigned long> live;
    int mallocs = 0, reallocs = 0, frees = 0;
    // Counts blocks, not bytes: do_free stops at the first nonzero byte it meets.
    int freed_nonzero = 0;

    static void* do_malloc(void* ctx, unsigned long size)
    {
        auto* r = static_cast<Recorder*>(ctx);
        void* p = std::malloc(size);
        r->live[p] = size;
        ++r->mallocs;
        return p;
    }
    static void do_free(void* ctx, void* block)
    {
        auto* r = static_cast<Recorder*>(ctx);
        // Freeing null is accepted but not counted, so frees stands for real blocks only.
        if (!block)
            return;
        const auto* bytes = static_cast<unsigned char*>(block);
        // The scan has to come before std::free, since the bytes may not be read afterwards. It
        // covers the full size asked for, including bytes the buffer never filled.
        for (unsigned long i = 0; i < r->live[block]; ++i)
            if (bytes[i]) {
                ++r->freed_nonzero;
                break;
            }
        r->live.erase(block);
        ++r->frees;
        std::free(block);
    }
    static void* do_realloc(void* ctx, void* block, unsigned long size)
    {
        auto* r = static_cast<Recorder*>(ctx);
        ++r->reallocs;
        // The old address is dropped first; if the block stays where it was, the entry is made
        // again below. For a null block this erases nothing and std::realloc acts as malloc, so a
        // first allocation made this way counts as a realloc. Bytes in a block that moves are not
        // inspected, which is why the sensitive tests also require reallocs to be zero.
        r->live.erase(block);
        void* p = std::realloc(block, size);
        r->live[p] = size;
        return p;
    }
    static void* do_calloc(void* ctx, unsigned long count, unsigned long size)
    {
        // Going through do_malloc records the block and counts it as a malloc; there is no
        // separate calloc count.
        void* p = do_malloc(ctx, count * size);
        std::memset(p, 0, count * size);
        return p;
    }
    // The Recorder itself is the context, so it must stay at one address and outlive each block
    // and buffer that uses these functions.
    memory_funcs_t funcs() { return memory_funcs_t(do_malloc, do_free, do_realloc, do_calloc, this); }
};

// sizeof includes the terminating zero, so each append of the whole array adds 29 bytes.
const unsigned char kSecret[] = "correct horse battery staple";

TEST(AsnBuffer, GrowthFollowsTheCapacityRule)
{
    // For {64, 200, 272} the larger of 264 and 128 is 264, rounded up to 272; for {128, 10, 256}
    // doubling wins over 138.
    struct Case { unsigned long before; unsigned long extend_by; unsigned long after; };
    // New capacity = max(capacity + n, 2 * capacity) rounded up to 16; n = 0 counts as 1.
    const Case cases[] = {{0, 1, 16}, {0, 64, 64}, {64, 64, 128}, {0, 0, 16},
                          {128, 10, 256}, {64, 200, 272}, {0, 100, 112}};
    for (const Case& c : cases) {
        buffer_t b(ASN_ORDINARY);
        // A starting capacity of 0 must skip this call, because extend(0) counts as 1 and would
        // already make 16 bytes. The other starting values are multiples of 16, so one extend from
        // nothing reaches them exactly.
        if (c.before)
            b.extend(c.before);
        ASSERT_EQ(b.capacity, c.before);
        b.extend(c.extend_by);
        EXPECT_EQ(b.capacity, c.after) << c.before << "+" << c.extend_by;
        EXPECT_EQ(b.start_length, c.after);
        EXPECT_EQ(b.start, b.storage);
    }
}

TEST(AsnBuffer, AppendGrowsGeometrically)
{
    buffer_t c;
    for (int i = 0; i < 64; ++i) {
        const unsigned char byte = static_cast<unsigned char>(i + 1);
        c.append(&byte, 1);
    }
    // Capacity went 16, 32, 64 and is now exactly full, so the next byte has to double it.
    EXPECT_EQ(c.capacity, 64u);
    c.append(static_cast<unsigned char>(65));
    EXPECT_EQ(c.capacity, 128u);  // full 64-byte buffer, one more byte
    ASSERT_EQ(c.length, 65u);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(c.data[i], i + 1);

    // A megabyte written a byte at a time costs a few dozen blocks, sensitive or not.
    for (security_t sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
        Recorder rec;
        {
            buffer_t b(rec.funcs(), sec);
            for (int i = 0; i < (1 << 20); ++i)
                b.append(static_cast<unsigned char>(i));
            EXPECT_EQ(b.length, 1UL << 20);
            // Doubling from 16 bytes to 1048576 takes 17 blocks, which leaves a little slack under
            // 20. Both counters are added because ordinary growth uses realloc and sensitive
            // growth uses malloc.
            EXPECT_LE(rec.mallocs + rec.reallocs, 20);
        }
        EXPECT_TRUE(rec.live.empty());
        if (sec == ASN_SENSITIVE) {
            EXPECT_EQ(rec.freed_nonzero, 0);   // every block it outgrew wiped
        }
    }
}

TEST(AsnBuffer, AppendForms)
{
    buffer_t b;
    b.append(static_cast<const unsigned char*>(nullptr), 0);
    // Unlike extend(0), an append of zero bytes does not round up to a first block.
    EXPECT_EQ(b.storage, nullptr);   // nothing appended, no storage made
    b.append("ab");
    b.append_int(-42);
    const unsigned char raw[] = {'x', 'y', 'z'};
    r_buffer_t view(raw, 3);
    // Moves the cursor past the x, so that only y and z are appended from the view.
    view.skip(1);
    b.append(view);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), b.length), "ab-42yz");
    b.append(b.data, b.length);   // appending itself survives the move
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), b.length), "ab-42yzab-42yz");
}

TEST(AsnBuffer, SensitiveStorageIsZeroWhenFreedAndNeverReallocated)
{
    Recorder rec;
    {
        buffer_t b(rec.funcs(), ASN_SENSITIVE);
        // 40 times 29 is 1160 bytes, which takes the capacity through 32, 64, 128, 256, 512 and
        // 1024 to 2048: seven blocks.
        for (int round = 0; round < 40; ++round)   // several growths
            b.append(kSecret, sizeof kSecret);
        EXPECT_GT(rec.mallocs, 3);
        EXPECT_EQ(rec.reallocs, 0);
        // Read while the buffer is still alive, so this covers just the blocks it outgrew; the
        // same check after the scope adds the last one.
        EXPECT_EQ(rec.freed_nonzero, 0);   // each old block wiped before free
        EXPECT_EQ(std::memcmp(b.data + 39 * sizeof kSecret, kSecret, sizeof kSecret), 0);
        b.clear();
        EXPECT_EQ(b.length, 0u);
        EXPECT_NE(b.storage, nullptr);
        // Runs to the capacity and not to the length, which clear has just set to zero.
        for (unsigned long i = 0; i < b.capacity; ++i)
            ASSERT_EQ(b.storage[i], 0) << "byte " << i << " survived clear";
        // Puts secret bytes back, so that the destructor has something to wipe and the check after
        // the scope is not met by clear alone.
        b.append(kSecret, sizeof kSecret);
    }
    EXPECT_EQ(rec.reallocs, 0);
    EXPECT_EQ(rec.freed_nonzero, 0);
    EXPECT_TRUE(rec.live.empty());
}

TEST(AsnBuffer, OrdinaryStorageGrowsWithRealloc)
{
    Recorder rec;
    {
        buffer_t b(rec.funcs());
        for (int round = 0; round < 10; ++round)
            b.append(kSecret, sizeof kSecret);
        EXPECT_GT(rec.reallocs, 1);
        // The first block also comes from do_realloc, called with null.
        EXPECT_EQ(rec.mallocs, 0);
    }
    // Only the final block passes through do_free; those outgrown earlier were handled inside
    // std::realloc.
    EXPECT_EQ(rec.freed_nonzero, 1);   // not wiped: it was not sensitive
    EXPECT_TRUE(rec.live.empty());
}

TEST(AsnBuffer, SensitivityMarkedLaterStillWipes)
{
    Recorder rec;
    {
        buffer_t b(64, rec.funcs());
        b.append(kSecret, sizeof kSecret);
        // Drops whatever the 64-byte set-up cost, so that the last check sees only the growth made
        // after the buffer became sensitive. That growth is forced, as 29 + 60 bytes do not fit in
        // 64.
        rec.reallocs = 0;
        b.set_security(ASN_SENSITIVE);
        const unsigned char more[60] = {1, 2, 3};
        b.append(more, sizeof more);   // grows: copy, wipe, free
    }
    EXPECT_EQ(rec.freed_nonzero, 0);
    EXPECT_EQ(rec.reallocs, 0);
}

TEST(AsnBuffer, RoomOutgrownMovesToItsOwnBlock)
{
    unsigned char bytes[48];
    for (unsigned i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    // The room is never freed or grown in place; sensitive bytes left in it are wiped.
    for (security_t sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
        unsigned char room[8];
        buffer_t b(room, sizeof room, sec);
        b.append(bytes, 6);
        EXPECT_EQ(b.storage, room);
        EXPECT_THROW(b.detach(), const char*);   // only a block of its own is handed over
        // 6 + 14 bytes do not fit in the room of 8, so the contents move to a block.
        b.append(bytes + 6, 14);
        EXPECT_NE(b.storage, room);
        EXPECT_EQ(std::memcmp(b.data, bytes, 20), 0);
        if (sec == ASN_SENSITIVE) {
            // The whole room must be zero, not just the six bytes that were used.
            EXPECT_EQ(std::count(room, room + sizeof room, 0), 8);
        }
    }
    buffer_t* kept = buffer_t::make_with_room(4, ASN_SENSITIVE);
    kept->append(bytes, 4);
    // The first append filled the room of 4 exactly, so the growth begins from a full room.
    kept->append(bytes + 4, 40);   // past the room
    EXPECT_EQ(std::memcmp(kept->data, bytes, 44), 0);
    buffer_t::destroy(kept);
}

TEST(AsnBuffer, DetachHandsOverTheBlock)
{
    Recorder rec;
    unsigned char* block;
    {
        buffer_t b(rec.funcs(), ASN_SENSITIVE);
        b.append(kSecret, sizeof kSecret);
        // Remembered here because detach leaves storage null.
        block = b.storage;
        b.detach();
        EXPECT_EQ(b.storage, nullptr);
        EXPECT_EQ(b.capacity, 0u);
        EXPECT_EQ(b.length, 0u);
    }
    EXPECT_EQ(rec.frees, 0);
    EXPECT_EQ(std::memcmp(block, kSecret, sizeof kSecret), 0);
    // The block now belongs to the caller and goes back through the functions that made it. It
    // still holds the secret: detach hands the bytes over without wiping them.
    rec.funcs().free(block);
}

// A buffer that holds nothing takes another's block as it is, when both
// allocate alike and are equally sensitive; otherwise nothing moves.
TEST(AsnBuffer, TakeStorageMovesOnlyAlikeBlocks)
{
    Recorder rec;
    unsigned char room[32];
    // The values of both enums index the targets and sources arrays below, so their order must
    // match.
    enum Target { EMPTY, HOLDING, ROOM, SENSITIVE, OTHER_FUNCS };
    enum Source { OWN, IN_ROOM, SENSITIVE_OWN };
    const struct {
        Target to;
        Source from;
        bool taken;
    } cases[] = {
        {EMPTY, OWN, true},           {HOLDING, OWN, false},   {ROOM, OWN, false},
        {SENSITIVE, OWN, false},      {OTHER_FUNCS, OWN, false}, {EMPTY, IN_ROOM, false},
        {EMPTY, SENSITIVE_OWN, false}, {SENSITIVE, SENSITIVE_OWN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.to) + "/" + std::to_string(c.from));
        // All candidates are made anew for each case, so that a block taken in one case cannot
        // affect the next.
        buffer_t empty, holding, in_room(room, sizeof room, ASN_ORDINARY), sensitive(ASN_SENSITIVE),
            other(rec.funcs());
        holding.append(static_cast<unsigned char>(1));
        buffer_t* targets[] = {&empty, &holding, &in_room, &sensitive, &other};
        buffer_t& to = *targets[c.to];
        unsigned char source_room[64];
        buffer_t own, own_room(source_room, sizeof source_room, ASN_ORDINARY), secret(ASN_SENSITIVE);
        buffer_t* sources[] = {&own, &own_room, &secret};
        buffer_t& from = *sources[c.from];
        from.append(kSecret, sizeof kSecret);
        const unsigned char* block = from.storage;
        // This is 1 for the holding target and 0 for the others.
        const unsigned long before = to.length;
        EXPECT_EQ(to.take_storage(from), c.taken);
        if (c.taken) {
            EXPECT_EQ(to.storage, block);
            EXPECT_EQ(to.data, block);
            ASSERT_EQ(to.length, sizeof kSecret);
            EXPECT_EQ(std::memcmp(to.data, kSecret, sizeof kSecret), 0);
            EXPECT_EQ(from.storage, nullptr);
            EXPECT_EQ(from.length, 0u);
            EXPECT_EQ(from.capacity, 0u);
        } else {
            EXPECT_EQ(to.length, before);
            EXPECT_EQ(from.storage, block);
            EXPECT_EQ(from.length, sizeof kSecret);
        }
    }
    EXPECT_EQ(rec.mallocs, rec.frees);
}

void* fail_malloc(void*, unsigned long) { return nullptr; }
void* fail_realloc(void*, void*, unsigned long) { return nullptr; }

TEST(AsnBuffer, FailedGrowthThrowsAndKeepsContents)
{
    Recorder rec;
    memory_funcs_t funcs = rec.funcs();
    for (security_t sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
        buffer_t b(funcs, sec);
        b.append(kSecret, 10);
        // Both functions are replaced because ordinary growth asks realloc and sensitive growth
        // asks malloc. The ten bytes already appended sit in a 16-byte block, so the 100 below
        // cannot fit without one of them.
        b.memfuncs->ctx_malloc = fail_malloc;
        b.memfuncs->ctx_realloc = fail_realloc;
        try {
            const unsigned char more[100] = {};
            b.append(more, sizeof more);
            FAIL() << "no throw";
        } catch (const char* text) {
            EXPECT_STREQ(text, "Out of memory in buffer_t::extend");
        }
        EXPECT_EQ(b.capacity, 16u);
        EXPECT_EQ(b.length, 10u);
        EXPECT_EQ(std::memcmp(b.data, kSecret, 10), 0);
        b.memfuncs = funcs;
    }
}

TEST(AsnBuffer, SizesPastTheAddressRangeAreRefused)
{
    for (security_t sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
        buffer_t b(sec);
        b.append(kSecret, 10);
        // Added to the length of 10, ULONG_MAX wraps to 9 and ULONG_MAX - 5 to 4, so an unchecked
        // sum would seem to fit in the 16 bytes already there. The last two do not wrap but are
        // more than an allocator can supply.
        const unsigned long huge[] = {ULONG_MAX, ULONG_MAX - 5, ULONG_MAX - 63, ULONG_MAX - 127};
        for (unsigned long n : huge) {
            // Both entry points are tried. The append must refuse before it copies, since kSecret
            // has nowhere near n bytes to read.
            for (int form = 0; form < 2; ++form) {
                try {
                    if (form)
                        b.extend(n);
                    else
                        b.append(kSecret, n);
                    FAIL() << "no throw for " << n;
                } catch (const char* text) {
                    EXPECT_STREQ(text, "Out of memory in buffer_t::extend");
                }
                EXPECT_EQ(b.capacity, 16u);
                EXPECT_EQ(b.length, 10u);
                EXPECT_EQ(std::memcmp(b.data, kSecret, 10), 0);
            }
        }
    }
}

TEST(AsnBuffer, CopyAndAssignmentAreRefused)
{
    buffer_t a;
    try {
        // Copying compiles and is refused only when it runs, even for an empty buffer.
        buffer_t b(a);
        FAIL();
    } catch (const char* text) {
        EXPECT_STREQ(text, "Copy not supported by buffer_t objects");
    }
    buffer_t c;
    try {
        c = a;
        FAIL();
    } catch (const char* text) {
        EXPECT_STREQ(text, "Assignment not supported by buffer_t objects");
    }
}

// Aborts, so a wrong choice of allocator ends the run at once.
void* plain_malloc_marker(unsigned long) { std::abort(); }

TEST(AsnMemoryFuncs, FlagsChooseTheAllocator)
{
    // Both flags zero: the C library, whatever pointers are filled in.
    memory_funcs_t funcs;
    funcs.plain_malloc = plain_malloc_marker;
    void* p = funcs.malloc(10);
    ASSERT_NE(p, nullptr);
    funcs.free(p);

    Recorder rec;
    memory_funcs_t ctx = rec.funcs();
    void* q = ctx.calloc(4, 4);
    // The Recorder's calloc calls its malloc, hence one malloc here.
    EXPECT_EQ(rec.mallocs, 1);
    q = ctx.realloc(q, 100);
    EXPECT_EQ(rec.reallocs, 1);
    ctx.free(q);
    EXPECT_EQ(rec.frees, 1);

    // asn_default_memory_funcs is not checked here: the core's start-up has
    // already pointed it at the trvasn_ functions in this process.
}

TEST(AsnView, EqualityAndEndOfContents)
{
    const unsigned char a[] = {9, 1, 2, 0, 0};
    const unsigned char b[] = {1, 2, 0, 0};
    r_buffer_t va(a, sizeof a), vb(b, sizeof b);
    EXPECT_FALSE(va == vb);
    va.skip(1);
    EXPECT_TRUE(va == vb);   // only the bytes from each cursor count
    EXPECT_TRUE(r_buffer_t() == r_buffer_t());
    // The two zeros at the end do not count yet: the marker must stand at the cursor, which is on
    // the 1.
    EXPECT_FALSE(check_EOC(va));
    va.skip(2);
    EXPECT_TRUE(check_EOC(va));
    va.skip(1);
    EXPECT_FALSE(check_EOC(va));   // one zero byte is not a marker
    va.reset();
    EXPECT_EQ(va.length, sizeof a);
    EXPECT_EQ(va.data, a);
}

} // namespace
