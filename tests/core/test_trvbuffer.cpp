#include "trvasnmemory.h"
#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Memory functions that remember every block's size, so a free can check
// what the block still holds.
struct BlockLedger {
    std::mutex lock;
    std::map<void*, unsigned long> sizes;
    int frees = 0;
    int freesWithData = 0;
    std::string needle;  // bytes no freed block may hold
    int freesWithNeedle = 0;

    void add(void* block, unsigned long size)
    {
        std::lock_guard<std::mutex> guard(lock);
        sizes[block] = size;
    }

    void drop(void* block)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = sizes.find(block);
        ASSERT_NE(it, sizes.end());
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        bool zero = true;
        for (unsigned long i = 0; i < it->second; ++i)
            zero = zero && bytes[i] == 0;
        ++frees;
        if (!zero)
            ++freesWithData;
        if (!needle.empty() && std::search(bytes, bytes + it->second, needle.begin(), needle.end()) != bytes + it->second)
            ++freesWithNeedle;
        sizes.erase(it);
    }
};

BlockLedger* g_ledger = nullptr;

void* ledgerMalloc(unsigned long size)
{
    void* block = std::malloc(size);
    g_ledger->add(block, size);
    return block;
}

void ledgerFree(void* block)
{
    if (block == nullptr)
        return;
    g_ledger->drop(block);
    std::free(block);
}

void* ledgerRealloc(void* block, unsigned long size)
{
    if (block != nullptr) {
        std::lock_guard<std::mutex> guard(g_ledger->lock);
        g_ledger->sizes.erase(block);
    }
    void* grown = std::realloc(block, size);
    g_ledger->add(grown, size);
    return grown;
}

void* ledgerCalloc(unsigned long count, unsigned long size)
{
    void* block = std::calloc(count, size);
    g_ledger->add(block, count * size);
    return block;
}

class LedgerBuffers : public ::testing::Test {
protected:
    void SetUp() override { g_ledger = &ledger; }
    void TearDown() override { g_ledger = nullptr; }

    // A buffer_t on the ledger's memory functions holding the text.
    buffer_t* newLedgerBuffer(const char* text)
    {
        buffer_t* buffer = new buffer_t(memory_funcs_t(ledgerMalloc, ledgerFree, ledgerRealloc, ledgerCalloc));
        buffer->append(text);
        return buffer;
    }

    BlockLedger ledger;
};

std::string hex(const TRVBuffer& buffer)
{
    std::ostringstream os;
    os << buffer;
    return os.str();
}

TRVBuffer bytes(std::initializer_list<unsigned char> list)
{
    std::vector<unsigned char> v(list);
    return TRVBuffer(static_cast<unsigned int>(v.size()), v.data());
}

TEST(TRVBuffer, MadeWithTheCoreAllocator)
{
    TRVBuffer buffer = bytes({1, 2, 3});
    const memory_funcs_t& funcs = buffer.get().memfuncs;
    EXPECT_EQ(funcs.plain, 1);
    EXPECT_EQ(funcs.plain_malloc, &trvasn_malloc);
    EXPECT_EQ(funcs.plain_free, &trvasn_free);
    EXPECT_EQ(funcs.plain_realloc, &trvasn_realloc);
    EXPECT_EQ(funcs.plain_calloc, &trvasn_calloc);
    EXPECT_EQ(TRVASNUtility::DEFAULT_MEMORY_FUNCS.plain_malloc, &trvasn_malloc);
}

TEST(TRVBuffer, FromStringStopsAtNul)
{
    TRVBuffer abc(TRVString("abc"));
    EXPECT_EQ(abc.getLength(), 3u);
    EXPECT_EQ(std::memcmp(abc.getValue(), "abc", 3), 0);

    TRVBuffer cut(TRVString("ab\0cd", 5));
    EXPECT_EQ(cut.getLength(), 2u);
}

TEST(TRVBuffer, NothingGivenChangesNothing)
{
    const unsigned char data[] = {9, 8, 7};
    TRVBuffer buffer(3, data);
    buffer.assign(0, data);
    buffer.assign(3, nullptr);
    buffer.append(0, data);
    EXPECT_EQ(hex(buffer), "0x090807");

    EXPECT_EQ(TRVBuffer(0, data).getLength(), 0u);
    EXPECT_EQ(TRVBuffer(3, nullptr).getLength(), 0u);
    EXPECT_EQ(TRVBuffer(static_cast<buffer_t*>(nullptr)).getLength(), 0u);
}

TEST(TRVBuffer, ViewCopiesFromItsCursor)
{
    const unsigned char data[] = {1, 2, 3, 4};
    r_buffer_t view(data, 4);
    view.skip(1);
    TRVBuffer buffer(view);
    EXPECT_EQ(hex(buffer), "0x020304");
    EXPECT_NE(buffer.getValue(), data + 1);
}

TEST(TRVBuffer, ChangesLeaveOtherHoldersAlone)
{
    TRVBuffer first = bytes({1, 2});
    TRVBuffer second;
    second = first;
    EXPECT_EQ(second.getValue(), first.getValue());

    first.append(1, first.getValue());  // bytes from the shared representation itself
    EXPECT_EQ(hex(first), "0x010201");
    EXPECT_EQ(hex(second), "0x0102");

    TRVBuffer third(second);
    third += third;
    EXPECT_EQ(hex(third), "0x01020102");
    third.assign(second.getLength(), second.getValue());
    EXPECT_EQ(hex(third), "0x0102");
    EXPECT_EQ(hex(second), "0x0102");

    second.clear();
    EXPECT_EQ(second.getLength(), 0u);
    EXPECT_EQ(hex(third), "0x0102");
}

TEST(TRVBuffer, SensitiveMarkTravels)
{
    TRVBuffer buffer = bytes({1});
    TRVBuffer sharer(buffer);
    sharer.setSensitiveData();
    EXPECT_TRUE(buffer.get().is_sensitive());

    buffer.append(1, buffer.getValue());
    EXPECT_TRUE(buffer.get().is_sensitive());
    buffer.assign(1, buffer.getValue());
    EXPECT_TRUE(buffer.get().is_sensitive());
    buffer.clear();
    EXPECT_FALSE(buffer.get().is_sensitive());
    EXPECT_FALSE(TRVBuffer().get().is_sensitive());
}

TEST(TRVBuffer, DumpWritesHexAndRestoresTheStream)
{
    EXPECT_EQ(hex(bytes({0x00, 0x0A, 0xFF})), "0x000aff");
    EXPECT_EQ(hex(TRVBuffer()), "");

    std::ostringstream os;
    os.fill('*');
    os << bytes({0xAB}) << ' ' << std::setw(4) << 26;
    EXPECT_EQ(os.str(), "0xab **26");
}

TEST(TRVBuffer, ShorterSortsFirst)
{
    struct Case {
        TRVBuffer a, b;
        int sign;
    } cases[] = {
        {bytes({0xFF, 0xFF}), bytes({0, 0, 0}), -1},
        {bytes({0, 0, 0}), bytes({0xFF, 0xFF}), 1},
        {bytes({0x80}), bytes({0x7F}), 1},  // unsigned bytes
        {bytes({1, 2}), bytes({1, 2}), 0},
        {TRVBuffer(), TRVBuffer(), 0},
        {TRVBuffer(), bytes({0}), -1},
    };
    for (const Case& c : cases) {
        int r = c.a.compare(c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << hex(c.a) << " vs " << hex(c.b);
        EXPECT_EQ(c.a < c.b, c.sign < 0);
        EXPECT_EQ(c.a == c.b, c.sign == 0);
        EXPECT_EQ(c.a >= c.b, c.sign >= 0);
    }
    EXPECT_EQ(TRVBuffer().compare(4, nullptr), 0);
}

TEST_F(LedgerBuffers, SensitiveStorageIsZeroWhenFreed)
{
    {
        TRVBuffer secret(newLedgerBuffer("a private key"));
        TRVBuffer holder(secret);
        holder.setSensitiveData();
    }
    EXPECT_EQ(ledger.frees, 1);
    EXPECT_EQ(ledger.freesWithData, 0);

    // The check would see the bytes of an ordinary buffer.
    { TRVBuffer plain(newLedgerBuffer("public")); }
    EXPECT_EQ(ledger.frees, 2);
    EXPECT_EQ(ledger.freesWithData, 1);
}

// The storage moves over without a copy and is freed once, by the memory
// functions it came from, wiped as the source buffer's mark asked.
TEST_F(LedgerBuffers, TakenOverStorageKeepsItsFunctionsAndMark)
{
    std::unique_ptr<buffer_t> source(newLedgerBuffer("session key"));
    source->set_security(ASN_SENSITIVE);
    const unsigned char* storage = source->storage;
    {
        TRVBuffer taken(std::move(*source));
        EXPECT_EQ(taken.getValue(), storage);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.getValue()), taken.getLength()), "session key");
        EXPECT_TRUE(taken.get().is_sensitive());
        EXPECT_EQ(source->storage, nullptr);
        EXPECT_EQ(source->length, 0u);
        source.reset();
        EXPECT_EQ(ledger.frees, 0);
    }
    EXPECT_EQ(ledger.frees, 1);
    EXPECT_EQ(ledger.freesWithData, 0);
}

// The ledger as the toolkit's default memory functions, which every
// TRVBuffer is made through, for the length of a test.
class LedgerDefault : public LedgerBuffers {
protected:
    void SetUp() override
    {
        LedgerBuffers::SetUp();
        saved = TRVASNUtility::DEFAULT_MEMORY_FUNCS;
        TRVASNUtility::DEFAULT_MEMORY_FUNCS = memory_funcs_t(ledgerMalloc, ledgerFree, ledgerRealloc, ledgerCalloc);
    }
    void TearDown() override
    {
        TRVASNUtility::DEFAULT_MEMORY_FUNCS = saved;
        LedgerBuffers::TearDown();
    }

    size_t blocks()
    {
        std::lock_guard<std::mutex> guard(ledger.lock);
        return ledger.sizes.size();
    }

    memory_funcs_t saved;
};

// A digest-sized buffer is one block of the memory functions it was made
// through, and goes back through them also after the default has changed;
// larger bytes have storage of their own.
TEST_F(LedgerDefault, SmallBytesCostOneBlock)
{
    const std::string digest(20, 'd');
    const auto* data = reinterpret_cast<const unsigned char*>(digest.data());
    std::unique_ptr<TRVBuffer> small(new TRVBuffer(20, data));
    EXPECT_EQ(blocks(), 1u);
    {
        const std::string large(4096, 'l');
        TRVBuffer big(4096, reinterpret_cast<const unsigned char*>(large.data()));
        EXPECT_EQ(blocks(), 3u);
    }
    EXPECT_EQ(ledger.frees, 2);
    TRVASNUtility::DEFAULT_MEMORY_FUNCS = saved;
    small.reset();
    EXPECT_EQ(ledger.frees, 3);
    EXPECT_EQ(blocks(), 0u);
}

// Sensitive bytes kept in the representation's block are gone from every
// block given back: marked before or after they outgrow the room, and
// when they never do.
TEST_F(LedgerDefault, SmallSensitiveBytesAreWipedWhereverTheyWere)
{
    ledger.needle = "0123456789abcdef";
    const auto* secret = reinterpret_cast<const unsigned char*>(ledger.needle.data());
    const std::string more(300, 'x');
    const auto* tail = reinterpret_cast<const unsigned char*>(more.data());
    struct Case {
        bool grow, markFirst;
    } cases[] = {{false, true}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        ledger.freesWithNeedle = 0;
        {
            TRVBuffer key(16, secret);
            if (c.markFirst)
                key.setSensitiveData();
            if (c.grow)
                key.append(static_cast<unsigned int>(more.size()), tail);
            key.setSensitiveData();
            ASSERT_EQ(std::memcmp(key.getValue(), secret, 16), 0);
        }
        EXPECT_EQ(ledger.freesWithNeedle, 0) << c.grow << c.markFirst;
    }
    // The check would see the bytes of an ordinary buffer.
    { TRVBuffer plain(16, secret); }
    EXPECT_EQ(ledger.freesWithNeedle, 1);
}

// An unshared buffer appends where it is while its storage has room; the
// block it outgrows is given back wiped.
TEST_F(LedgerBuffers, SensitiveBytesLeftBehindByAppendAreZeroed)
{
    TRVBuffer secret(newLedgerBuffer("pin 1234"));
    secret.setSensitiveData();
    const unsigned char* storage = secret.getValue();
    secret.append(1, reinterpret_cast<const unsigned char*>("5"));
    EXPECT_EQ(secret.getValue(), storage);
    EXPECT_EQ(ledger.frees, 0);
    const std::string more(200, 'x');
    secret.append(static_cast<unsigned int>(more.size()), reinterpret_cast<const unsigned char*>(more.data()));
    EXPECT_EQ(ledger.frees, 1);
    EXPECT_EQ(ledger.freesWithData, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(secret.getValue()), secret.getLength()), "pin 12345" + more);
}

// Appending piece by piece to a buffer nobody shares moves its bytes a
// logarithmic number of times, sensitive or not, also when the piece comes
// from the buffer itself; a shared buffer still copies and leaves the other
// holder its bytes.
TEST(TRVBuffer, UnsharedAppendsGrowTheStorageGeometrically)
{
    const std::string piece(1024, 'p');
    const auto* data = reinterpret_cast<const unsigned char*>(piece.data());
    for (const bool sensitive : {false, true}) {
        TRVBuffer message(1, data);
        if (sensitive)
            message.setSensitiveData();
        int moves = 0;
        for (int i = 0; i < 1024; ++i) {
            const unsigned char* before = message.getValue();
            message.append(static_cast<unsigned int>(piece.size()), data);
            moves += message.getValue() != before;
        }
        message.append(16, message.getValue() + 1);
        EXPECT_LE(moves, 24) << sensitive;  // 1 MiB by doubling from 64 bytes
        ASSERT_EQ(message.getLength(), 1u + 1024 * 1024 + 16) << sensitive;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.getValue()) + 1024 * 1024 + 1, 16),
                  std::string(16, 'p'));
        EXPECT_EQ(message.get().is_sensitive(), sensitive);
    }
    TRVBuffer first = bytes({0x61, 0x62});
    const TRVBuffer second(first);
    first.append(1, data);
    EXPECT_EQ(hex(first), "0x616270");
    EXPECT_EQ(hex(second), "0x6162");
}

// The count must stay exact while many threads copy, change and drop their
// own holders of one representation: too low frees it under the others, too
// high never frees it, and a change made in place would show in the others.
// The mark one thread sets is seen when the last holder frees the storage.
TEST_F(LedgerBuffers, CountStaysExactUnderThreads)
{
    TRVBuffer shared(newLedgerBuffer("shared bytes"));
    const unsigned char* value = shared.getValue();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared, t] {
            const unsigned char tail = static_cast<unsigned char>('0' + t);
            for (int i = 0; i < 20000; ++i) {
                TRVBuffer copy(shared);
                TRVBuffer other;
                other = copy;
                other.append(1, &tail);
                ASSERT_EQ(other.getLength(), 13u);
                ASSERT_EQ(other.getValue()[12], tail);
                ASSERT_EQ(copy.getLength(), 12u);
                if (t == 0 && i == 10000)
                    copy.setSensitiveData();
                other = TRVBuffer();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ledger.frees, 0);
    EXPECT_EQ(shared.getValue(), value);
    EXPECT_EQ(std::memcmp(shared.getValue(), "shared bytes", 12), 0);
    shared.clear();
    EXPECT_EQ(ledger.frees, 1);
    EXPECT_EQ(ledger.freesWithData, 0);
}

}  // namespace
