/*
 * Checks signatures with a public key through the kit, in the order verifyDataInit,
 * verifyDataUpdate as often as needed, verifyDataFinal; verifyData runs all three for data held in
 * one piece. The signature itself is needed only at the last step, whose result is the kit's
 * answer.
 */
#include "softwarekryverificationalgorithm.h"

#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <climits>

namespace {

const char SOURCE[] = "krysoftware/src/softwarekryverificationalgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYVerificationAlgorithm, TRVKRYVerificationAlgorithm,
                    "SoftwareKRYVerificationAlgorithm")

SoftwareKRYVerificationAlgorithm::SoftwareKRYVerificationAlgorithm(const BSAFEUtility::Algorithm& algorithm,
                                                                   const BSAFEUtility::Key& publicKey)
    : m_algorithm(algorithm), m_key(publicKey)
{
    SCOPE("SoftwareKRYVerificationAlgorithm::ctor");
}

SoftwareKRYVerificationAlgorithm::~SoftwareKRYVerificationAlgorithm()
{
    SCOPE("SoftwareKRYVerificationAlgorithm::dtor");
}

bool SoftwareKRYVerificationAlgorithm::verifyData(const r_buffer_t& data, const r_buffer_t& signature)
{
    SCOPE("verifyData");
    verifyDataInit();
    verifyDataUpdate(data);
    return verifyDataFinal(signature);
}

void SoftwareKRYVerificationAlgorithm::verifyDataInit()
{
    SCOPE("verifyDataInit");
    BSAFEUtility::verifyInit(m_algorithm.obj(), m_key.obj(), BSAFEUtility::VERIFICATION_CHOOSER);
}

void SoftwareKRYVerificationAlgorithm::verifyDataUpdate(const r_buffer_t& data)
{
    SCOPE("verifyDataUpdate");
    // Data too long for the kit throws, whereas an overlong signature simply fails to verify.
    BSAFEUtility::verifyUpdate(m_algorithm.obj(), data.data, SoftwareKRYSupport::kitLength(data.length));
}

bool SoftwareKRYVerificationAlgorithm::verifyDataFinal(const r_buffer_t& signature)
{
    SCOPE("verifyDataFinal");
    // The cast below would cut a length of 4294967424 to 128, and only a prefix would be checked.
    // This return skips verifyFinal, so the next check must begin with verifyDataInit.
    if (signature.length > UINT_MAX)
        return false;
    // Verification never draws on randomness, so it gets no random object.
    return BSAFEUtility::verifyFinal(m_algorithm.obj(), signature.data, static_cast<unsigned>(signature.length),
                                     nullptr);
}
