/*
 * Checks that trv_atomic_swap adds a delta to a 32-bit word and returns the value held before the
 * addition. One table covers the arithmetic on a single thread, a three-word array shows that the
 * addition stays inside its word, and eight threads of paired takes and drops show that no update
 * gets lost.
 */
#include "trvatomic.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace {

TEST(TrvAtomicSwap, ReturnsTheValueBefore)
{
    struct Case {
        int32_t start, delta, returned, after;
    } cases[] = {
        {5, 0, 5, 5},        // delta 0 reads
        {1, -1, 1, 0},       // the last release sees 1
        {0, 1, 0, 1},
        {0, -1, 0, -1},
        {-5, 10, -5, 5},
        {INT32_MAX, 1, INT32_MAX, INT32_MIN},  // 32-bit word: wraps, no wider carry
    };
    for (const Case& c : cases) {
        int32_t value = c.start;
        EXPECT_EQ(trv_atomic_swap(&value, c.delta), c.returned) << c.start << " + " << c.delta;
        EXPECT_EQ(value, c.after) << c.start << " + " << c.delta;
    }
}

TEST(TrvAtomicSwap, NeighbouringWordsStayUntouched)
{
    int32_t words[3] = {7, 1, 7};
    trv_atomic_swap(&words[1], -2);
    EXPECT_EQ(words[0], 7);
    EXPECT_EQ(words[1], -1);
    EXPECT_EQ(words[2], 7);
}

TEST(TrvAtomicSwap, ManyThreadsCountExactly)
{
    // Each thread takes and drops references; exactly one release of the
    // final round may see the count go from 1 to 0.
    const int threads = 8;
    const int rounds = 20000;
    // Each thread drops only what it has just taken, so the count stays at 1 or more throughout. A
    // drop inside the loop therefore returns at least 2; a returned 1 would reveal a lost
    // addition.
    int32_t count = 1;
    // Each thread writes only its own element, so the tally needs no lock and is summed after the
    // joins.
    std::vector<int> lastReleases(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                trv_atomic_swap(&count, 1);
                if (trv_atomic_swap(&count, -1) == 1)
                    ++lastReleases[t];
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(count, 1);
    int seenLast = 0;
    for (int n : lastReleases)
        seenLast += n;
    EXPECT_EQ(seenLast, 0) << "the initial reference was never dropped";
    EXPECT_EQ(trv_atomic_swap(&count, -1), 1);
    EXPECT_EQ(count, 0);
}

}  // namespace
