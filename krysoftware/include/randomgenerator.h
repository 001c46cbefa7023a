// The random generator that every random byte of the software provider
// comes from.  It is seeded lazily by the first request, under its mutex, so
// concurrent first requests wait and the seeding runs once; afterwards it is
// reseeded from its own output and the log of request times after every 300
// requests or when more than 300 seconds have passed since the last reseed.
#ifndef KRYSOFTWARE_RANDOMGENERATOR_H
#define KRYSOFTWARE_RANDOMGENERATOR_H

#include "bsafeutility.h"
#include "trvmutex.h"

#include <cstdint>
#include <functional>

class RandomGenerator {
public:
    static const int LOG_SIZE = 300;
    static const int64_t RESEED_SECONDS = 300;
    static const unsigned OPERATION_SEED_LENGTH = 256;

    // Calendar time in seconds; replaceable so that the schedule can be tested.
    using Clock = std::function<int64_t()>;
    static int64_t systemTime();

    explicit RandomGenerator(Clock clock = systemTime);
    RandomGenerator(const RandomGenerator&) = delete;
    RandomGenerator& operator=(const RandomGenerator&) = delete;

    void generateRandomData(void* buffer, unsigned length);
    // Draws one byte and feeds it back, then feeds the seed (when not empty).
    void updateSeed(const unsigned char* seed, unsigned length);
    // A new kit random object of its own, seeded with 256 bytes of this
    // generator; the caller uses it without the mutex.
    BSAFEUtility::Algorithm makeOperationRandom();

    // Observations for tests.
    int logCount();
    unsigned reseedCount();
    unsigned initialisationCount();

private:
    void generateLocked(void* buffer, unsigned length);
    void initialise();
    void update();
    void feed(const void* bytes, unsigned length);

    bool contextReady_;  // made first, so the kit context outlives the generator
    Clock clock_;
    TRVMutex mutex_;
    BSAFEUtility::Algorithm generator_;
    bool initialised_ = false;
    bool logStarted_ = false;
    int64_t lastReseed_ = 0;
    int64_t log_[LOG_SIZE] = {};
    int logCount_ = 0;
    unsigned reseeds_ = 0;
    unsigned initialisations_ = 0;
};

#endif
