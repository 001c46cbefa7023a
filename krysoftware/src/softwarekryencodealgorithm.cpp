/*
 * Adapts a SoftwareKRYRecoder, fixed to encoding by the true passed at construction, to the encode
 * algorithm interface. Input in one piece goes through encodeData(); input in parts goes through
 * init, update and final, on the same m_recoder.
 */
#include "softwarekryencodealgorithm.h"

#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekryencodealgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYEncodeAlgorithm, TRVKRYEncodeAlgorithm, "SoftwareKRYEncodeAlgorithm")

SoftwareKRYEncodeAlgorithm::SoftwareKRYEncodeAlgorithm(SoftwareKRYRecoder::Coding coding,
                                                         const BSAFEUtility::Algorithm& algorithm)
    : m_recoder(coding, algorithm, true)
{
    SCOPE("SoftwareKRYEncodeAlgorithm::ctor");
}

SoftwareKRYEncodeAlgorithm::~SoftwareKRYEncodeAlgorithm()
{
    SCOPE("SoftwareKRYEncodeAlgorithm::dtor");
}

// Built from the three step methods, each traced within this scope. Because it starts by
// reinitialising the recoder, it discards any stepwise encoding under way on this object.
TRVBuffer SoftwareKRYEncodeAlgorithm::encodeData(const r_buffer_t& data)
{
    SCOPE("encodeData");
    encodeDataInit();
    TRVBuffer out = encodeDataUpdate(data);
    // Even for empty input the final step runs, and whatever it returns belongs at the end of the
    // encoded text.
    out += encodeDataFinal();
    return out;
}

void SoftwareKRYEncodeAlgorithm::encodeDataInit()
{
    SCOPE("encodeDataInit");
    m_recoder.init();
}

TRVBuffer SoftwareKRYEncodeAlgorithm::encodeDataUpdate(const r_buffer_t& data)
{
    SCOPE("encodeDataUpdate");
    return m_recoder.update(data);
}

TRVBuffer SoftwareKRYEncodeAlgorithm::encodeDataFinal()
{
    SCOPE("encodeDataFinal");
    return m_recoder.final();
}
