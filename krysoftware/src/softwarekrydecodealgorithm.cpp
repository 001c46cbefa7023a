#include "softwarekrydecodealgorithm.h"

#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrydecodealgorithm";
const unsigned FINAL_OUTPUT = 20;

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYDecodeAlgorithm, TRVKRYDecodeAlgorithm, "SoftwareKRYDecodeAlgorithm")

SoftwareKRYDecodeAlgorithm::SoftwareKRYDecodeAlgorithm(Coding coding, const BSAFEUtility::Algorithm& algorithm)
    : m_coding(coding), m_algorithm(algorithm)
{
    SCOPE("SoftwareKRYDecodeAlgorithm::ctor");
}

SoftwareKRYDecodeAlgorithm::~SoftwareKRYDecodeAlgorithm()
{
    SCOPE("SoftwareKRYDecodeAlgorithm::dtor");
}

TRVBuffer SoftwareKRYDecodeAlgorithm::decodeData(const r_buffer_t& data)
{
    SCOPE("decodeData");
    decodeDataInit();
    TRVBuffer out = decodeDataUpdate(data);
    out += decodeDataFinal();
    return out;
}

void SoftwareKRYDecodeAlgorithm::decodeDataInit()
{
    SCOPE("decodeDataInit");
    BSAFEUtility::decodeInit(m_algorithm.obj());
}

TRVBuffer SoftwareKRYDecodeAlgorithm::decodeDataUpdate(const r_buffer_t& data)
{
    SCOPE("decodeDataUpdate");
    const unsigned length = SoftwareKRYSupport::kitLength(data.length);
    SecretBytes out(length / 3 * 4 + 20);
    unsigned written = 0;
    BSAFEUtility::decodeUpdate(m_algorithm.obj(), out.data(), &written, static_cast<unsigned>(out.size()),
                               data.data, length);
    return SoftwareKRYSupport::result(out.data(), written, true);
}

TRVBuffer SoftwareKRYDecodeAlgorithm::decodeDataFinal()
{
    SCOPE("decodeDataFinal");
    unsigned char out[FINAL_OUTPUT];
    unsigned written = 0;
    BSAFEUtility::decodeFinal(m_algorithm.obj(), out, &written, sizeof out);
    TRVBuffer result = SoftwareKRYSupport::result(out, written, true);
    OPENSSL_cleanse(out, sizeof out);
    return result;
}
