/*
 * Produces random bytes from a generator that is seeded on first use and reseeded from its own
 * output and a log of request times. Public calls take the mutex and then go through
 * generateLocked(), which initialises if needed, runs update() and draws the bytes. feed() is the
 * single path by which seed material enters the shared generator. makeOperationRandom() uses that
 * shared generator only to seed a separate one for its caller.
 */
#include "randomgenerator.h"

#include "kitcontext.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <openssl/crypto.h>

#include <sys/random.h>

#include <cerrno>
#include <ctime>

namespace {

// The generator traces as the unit its callers know it by, each step under
// its own name.
const char SOURCE[] = "krysoftware/src/randomdatagenutility";

const unsigned OS_SEED_LENGTH = 48;
const unsigned RESEED_DRAW = 16;

// Bytes from the kernel's generator; fewer (even none) when it fails, which
// only makes this step contribute less.
unsigned readSystemEntropy(unsigned char* out, unsigned length)
{
    // Loops because getrandom may return fewer bytes than asked or be interrupted by a signal; the
    // count returned tells the caller how much of the buffer is filled.
    unsigned got = 0;
    while (got < length) {
        const ssize_t n = getrandom(out + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        got += static_cast<unsigned>(n);
    }
    return got;
}

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

int64_t RandomGenerator::systemTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Calling libctx() here makes whatever that call sets up exist before the generator is complete.
RandomGenerator::RandomGenerator(Clock clock)
    : contextReady_(kit::KitContext::libctx() != nullptr), clock_(std::move(clock))
{
}

void RandomGenerator::generateRandomData(void* buffer, unsigned length)
{
    SCOPE("generateRandomData");
    TRVMutexLocker lock(&mutex_);
    generateLocked(buffer, length);
}

void RandomGenerator::updateSeed(const unsigned char* seed, unsigned length)
{
    SCOPE("updateSeed");
    TRVMutexLocker lock(&mutex_);
    unsigned char byte = 0;
    // Uses generateLocked() because the mutex is already held. The byte drawn also forces
    // initialisation, so the caller's seed is added to a seeded generator and never replaces its
    // first seeding.
    generateLocked(&byte, 1);
    feed(&byte, 1);
    OPENSSL_cleanse(&byte, 1);
    if (seed != nullptr && length > 0)
        feed(seed, length);
}

BSAFEUtility::Algorithm RandomGenerator::makeOperationRandom()
{
    SCOPE("getBSAFERandomDataGenAlgorithm");
    BSAFEUtility::Algorithm random(kit::AI::MD5Random, nullptr);
    BSAFEUtility::randomInit(random.obj(), BSAFEUtility::RANDOM_CHOOSER);
    unsigned char seed[OPERATION_SEED_LENGTH];
    try {
        // Takes and releases the mutex inside this call, so the new generator is seeded without
        // holding up other threads.
        generateRandomData(seed, sizeof seed);
        BSAFEUtility::randomUpdate(random.obj(), seed, sizeof seed);
    } catch (...) {
        OPENSSL_cleanse(seed, sizeof seed);
        throw;
    }
    OPENSSL_cleanse(seed, sizeof seed);
    return random;
}

int RandomGenerator::logCount()
{
    TRVMutexLocker lock(&mutex_);
    return logCount_;
}

unsigned RandomGenerator::reseedCount()
{
    TRVMutexLocker lock(&mutex_);
    return reseeds_;
}

unsigned RandomGenerator::initialisationCount()
{
    TRVMutexLocker lock(&mutex_);
    return initialisations_;
}

void RandomGenerator::generateLocked(void* buffer, unsigned length)
{
    SCOPE("RNG_GenerateRandomData");
    if (!initialised_) {
        initialise();
        // Set only once initialise() returns; if it throws, the next request begins again with a
        // fresh generator.
        initialised_ = true;
    }
    update();
    BSAFEUtility::generateRandomBytes(generator_.obj(), static_cast<unsigned char*>(buffer), length);
}

// A fresh DRBG, instantiated from the kernel's entropy, with the clocks and
// more kernel entropy fed in.  No command is run and no file is read.
void RandomGenerator::initialise()
{
    SCOPE("RNG_InitializeAlgorithm");
    BSAFEUtility::Algorithm fresh(kit::AI::MD5Random, nullptr);
    BSAFEUtility::randomInit(fresh.obj(), BSAFEUtility::RANDOM_CHOOSER);
    // Must come before the feeds below, since feed() writes to generator_.
    generator_ = fresh;
    ++initialisations_;

    // Zeroed so that a clock that cannot be read contributes zeros and not indeterminate memory.
    timespec clocks[2] = {};
    clock_gettime(CLOCK_MONOTONIC, &clocks[0]);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &clocks[1]);
    const int64_t now = clock_();
    feed(clocks, sizeof clocks);
    feed(&now, sizeof now);

    unsigned char entropy[OS_SEED_LENGTH];
    const unsigned got = readSystemEntropy(entropy, sizeof entropy);
    try {
        if (got > 0)
            feed(entropy, got);
    } catch (...) {
        OPENSSL_cleanse(entropy, sizeof entropy);
        throw;
    }
    OPENSSL_cleanse(entropy, sizeof entropy);
}

void RandomGenerator::update()
{
    SCOPE("RNG_UpdateAlgorithm");
    if (!logStarted_) {
        logStarted_ = true;
        lastReseed_ = clock_();
    }
    const int64_t now = clock_();
    // A full log is caught before the write below, which keeps the index in range. The request
    // that reseeds logs no time of its own, so without the time limit LOG_SIZE requests are logged
    // and the next one reseeds.
    if (logCount_ == LOG_SIZE || now - lastReseed_ > RESEED_SECONDS) {
        unsigned char own[RESEED_DRAW];
        BSAFEUtility::generateRandomBytes(generator_.obj(), own, sizeof own);
        feed(own, sizeof own);
        OPENSSL_cleanse(own, sizeof own);
        // The whole log, entries of earlier cycles included.
        feed(log_, sizeof log_);
        // Only the position goes back to zero; the old times stay until they are overwritten.
        logCount_ = 0;
        lastReseed_ = now;
        ++reseeds_;
    } else {
        log_[logCount_++] = now;
    }
}

void RandomGenerator::feed(const void* bytes, unsigned length)
{
    BSAFEUtility::randomUpdate(generator_.obj(), static_cast<const unsigned char*>(bytes), length);
}
