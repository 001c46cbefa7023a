/*
 * Draws random bytes from RandomDataGenUtility and passes seed on to it. A seed goes to the
 * utility and is not kept in the object that received it.
 */
#include "softwarekryrandomdatagenalgorithm.h"

#include "randomdatagenutility.h"
#include "softwarekryoutput.h"
#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekryrandomdatagenalgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYRandomDataGenAlgorithm, TRVKRYRandomDataGenAlgorithm,
                    "SoftwareKRYRandomDataGenAlgorithm")

SoftwareKRYRandomDataGenAlgorithm::SoftwareKRYRandomDataGenAlgorithm(const r_buffer_t* seed)
{
    SCOPE("SoftwareKRYRandomDataGenAlgorithm::ctor");
    if (seed != nullptr)
        updateSeed(*seed);
}

SoftwareKRYRandomDataGenAlgorithm::~SoftwareKRYRandomDataGenAlgorithm()
{
    SCOPE("SoftwareKRYRandomDataGenAlgorithm::dtor");
}

TRVBuffer SoftwareKRYRandomDataGenAlgorithm::generateRandomData(unsigned int length)
{
    SCOPE("generateRandomData");
    // A zero length never reaches the generator, and its empty result is not marked sensitive.
    if (length == 0)
        return TRVBuffer();
    // The room is sensitive because random bytes may become keys.
    SoftwareKRYOutput out(length, true);
    RandomDataGenUtility::generateRandomData(out.data(), length);
    return out.take(length);
}

void SoftwareKRYRandomDataGenAlgorithm::updateSeed(const r_buffer_t& seed)
{
    SCOPE("updateSeed");
    // A seed too long for the kit throws here, which also makes the seeding constructor fail.
    RandomDataGenUtility::updateSeed(seed.data, SoftwareKRYSupport::kitLength(seed.length));
}
