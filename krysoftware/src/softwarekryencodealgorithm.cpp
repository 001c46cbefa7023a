#include "softwarekryencodealgorithm.h"

#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekryencodealgorithm";
const unsigned FINAL_OUTPUT = 20;

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYEncodeAlgorithm, TRVKRYEncodeAlgorithm, "SoftwareKRYEncodeAlgorithm")

SoftwareKRYEncodeAlgorithm::SoftwareKRYEncodeAlgorithm(Coding coding, const BSAFEUtility::Algorithm& algorithm)
    : m_coding(coding), m_algorithm(algorithm)
{
    SCOPE("SoftwareKRYEncodeAlgorithm::ctor");
}

SoftwareKRYEncodeAlgorithm::~SoftwareKRYEncodeAlgorithm()
{
    SCOPE("SoftwareKRYEncodeAlgorithm::dtor");
}

TRVBuffer SoftwareKRYEncodeAlgorithm::encodeData(const r_buffer_t& data)
{
    SCOPE("encodeData");
    encodeDataInit();
    TRVBuffer out = encodeDataUpdate(data);
    out += encodeDataFinal();
    return out;
}

void SoftwareKRYEncodeAlgorithm::encodeDataInit()
{
    SCOPE("encodeDataInit");
    BSAFEUtility::encodeInit(m_algorithm.obj());
}

TRVBuffer SoftwareKRYEncodeAlgorithm::encodeDataUpdate(const r_buffer_t& data)
{
    SCOPE("encodeDataUpdate");
    const unsigned length = SoftwareKRYSupport::kitLength(data.length);
    SecretBytes out(length / 3 * 4 + 20);
    unsigned written = 0;
    BSAFEUtility::encodeUpdate(m_algorithm.obj(), out.data(), &written, static_cast<unsigned>(out.size()),
                               data.data, length);
    return SoftwareKRYSupport::result(out.data(), written, false);
}

TRVBuffer SoftwareKRYEncodeAlgorithm::encodeDataFinal()
{
    SCOPE("encodeDataFinal");
    unsigned char out[FINAL_OUTPUT];
    unsigned written = 0;
    BSAFEUtility::encodeFinal(m_algorithm.obj(), out, &written, sizeof out);
    TRVBuffer result = SoftwareKRYSupport::result(out, written, false);
    OPENSSL_cleanse(out, sizeof out);
    return result;
}
