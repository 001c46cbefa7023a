/*
 * Adapts a SoftwareKRYRecoder, fixed to decoding by the false passed at construction, to the
 * decode algorithm interface. Callers either use decodeData() for input held in one piece, or call
 * init, update and final themselves; both routes drive the same m_recoder.
 */
#include "softwarekrydecodealgorithm.h"

#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrydecodealgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYDecodeAlgorithm, TRVKRYDecodeAlgorithm, "SoftwareKRYDecodeAlgorithm")

SoftwareKRYDecodeAlgorithm::SoftwareKRYDecodeAlgorithm(SoftwareKRYRecoder::Coding coding,
                                                         const BSAFEUtility::Algorithm& algorithm)
    : m_recoder(coding, algorithm, false)
{
    SCOPE("SoftwareKRYDecodeAlgorithm::ctor");
}

SoftwareKRYDecodeAlgorithm::~SoftwareKRYDecodeAlgorithm()
{
    SCOPE("SoftwareKRYDecodeAlgorithm::dtor");
}

// Goes through the three step methods, so each of them opens its own trace scope inside this one.
// It reinitialises the shared recoder, so it must not be called in the middle of a stepwise
// decode.
TRVBuffer SoftwareKRYDecodeAlgorithm::decodeData(const r_buffer_t& data)
{
    SCOPE("decodeData");
    decodeDataInit();
    TRVBuffer out = decodeDataUpdate(data);
    // Final's output has to follow update's, since the result is their concatenation.
    out += decodeDataFinal();
    return out;
}

void SoftwareKRYDecodeAlgorithm::decodeDataInit()
{
    SCOPE("decodeDataInit");
    m_recoder.init();
}

TRVBuffer SoftwareKRYDecodeAlgorithm::decodeDataUpdate(const r_buffer_t& data)
{
    SCOPE("decodeDataUpdate");
    return m_recoder.update(data);
}

TRVBuffer SoftwareKRYDecodeAlgorithm::decodeDataFinal()
{
    SCOPE("decodeDataFinal");
    return m_recoder.final();
}
