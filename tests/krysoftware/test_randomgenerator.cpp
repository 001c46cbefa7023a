// The process-wide generator's schedule, with an injected clock, and its
// one-time seeding under concurrent first requests.
#include "randomdatagenutility.h"
#include "randomgenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The generator reads its time from now_, so a test moves the clock by hand instead of waiting.
// Each test gets a new fixture and so starts with an unseeded generator and an empty log.
class RandomSchedule : public ::testing::Test {
protected:
    // Draws one byte per call, because the schedule counts calls: request(5) adds five log
    // entries.
    void request(int count = 1)
    {
        unsigned char byte;
        for (int i = 0; i < count; ++i)
            generator_.generateRandomData(&byte, 1);
    }

    // Declared before generator_, whose clock reads it: members are built in order and destroyed
    // in reverse, so the clock has a value for the generator's whole life.
    std::atomic<int64_t> now_{1000000};
    RandomGenerator generator_{[this] { return now_.load(); }};
};

TEST_F(RandomSchedule, ReseedsOnTheThreeHundredAndFirstRequest)
{
    request(RandomGenerator::LOG_SIZE);
    EXPECT_EQ(generator_.logCount(), 300);
    EXPECT_EQ(generator_.reseedCount(), 0u);
    // The 301st request finds the log full and reseeds. It leaves the log empty and is not entered
    // itself, so the 302nd request becomes entry 1.
    request();
    EXPECT_EQ(generator_.reseedCount(), 1u);
    EXPECT_EQ(generator_.logCount(), 0);
    request();
    EXPECT_EQ(generator_.logCount(), 1);
    EXPECT_EQ(generator_.initialisationCount(), 1u);
}

TEST_F(RandomSchedule, ReseedsWhenMoreThanThreeHundredSecondsHavePassed)
{
    request(5);
    now_ += RandomGenerator::RESEED_SECONDS;  // exactly 300: not yet
    request();
    EXPECT_EQ(generator_.reseedCount(), 0u);
    EXPECT_EQ(generator_.logCount(), 6);
    // The age is now 301 seconds, past the limit, and this request reseeds although only six
    // entries are logged.
    now_ += 1;
    request();
    EXPECT_EQ(generator_.reseedCount(), 1u);
    EXPECT_EQ(generator_.logCount(), 0);
    // The reseed also restarted the age. Otherwise each of these ten requests, still at 301
    // seconds, would reseed again.
    request(10);
    EXPECT_EQ(generator_.reseedCount(), 1u);
}

TEST_F(RandomSchedule, EmptySeedStillDrawsOneByte)
{
    // A null seed of length 0 is accepted, and it still initialises the generator and counts as a
    // request.
    generator_.updateSeed(nullptr, 0);
    EXPECT_EQ(generator_.initialisationCount(), 1u);
    EXPECT_EQ(generator_.logCount(), 1);
    const unsigned char seed[] = "caller's seed";
    generator_.updateSeed(seed, sizeof seed);
    EXPECT_EQ(generator_.logCount(), 2);
}

TEST_F(RandomSchedule, OperationRandomTakesOneRequest)
{
    // Making the random object costs the generator one log entry.
    const BSAFEUtility::Algorithm random = generator_.makeOperationRandom();
    EXPECT_EQ(generator_.logCount(), 1);
    unsigned char a[32], b[32];
    BSAFEUtility::generateRandomBytes(random.obj(), a, sizeof a);
    BSAFEUtility::generateRandomBytes(random.obj(), b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(RandomColdStart, ManyThreadsInitialiseOnce)
{
    // The clock stands still, so only the number of requests can cause a reseed here.
    std::atomic<int64_t> now{42};
    RandomGenerator generator([&] { return now.load(); });
    const int threads = 16, perThread = 50;
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Threads spin until all 16 exist, so that their first requests meet in the
            // initialisation.
            while (!go.load()) {
            }
            unsigned char buffer[16];
            for (int i = 0; i < perThread; ++i)
                generator.generateRandomData(buffer, sizeof buffer);
        });
    go = true;
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(generator.initialisationCount(), 1u);
    // 800 requests: 300 logged, a reseed, 300 logged, a reseed, 198 logged.
    EXPECT_EQ(generator.reseedCount(), 2u);
    EXPECT_EQ(generator.logCount(), 198);
}

TEST(RandomProcessWide, ProducesFreshBytes)
{
    unsigned char a[32] = {}, b[32] = {};
    RandomDataGenUtility::generateRandomData(a, sizeof a);
    RandomDataGenUtility::generateRandomData(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(&RandomDataGenUtility::processGenerator(), &RandomDataGenUtility::processGenerator());
}

} // namespace
