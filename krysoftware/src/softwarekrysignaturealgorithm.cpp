/*
 * Signs data with a private key through the kit, in the order signDataInit, signDataUpdate as
 * often as needed, signDataFinal; signData runs all three for data held in one piece. Progress
 * lies in the kit object behind m_algorithm, so one object carries one signature at a time.
 */
#include "softwarekrysignaturealgorithm.h"

#include "randomdatagenutility.h"
#include "softwarekryoutput.h"
#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <optional>

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrysignaturealgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYSignatureAlgorithm, TRVKRYSignatureAlgorithm, "SoftwareKRYSignatureAlgorithm")

SoftwareKRYSignatureAlgorithm::SoftwareKRYSignatureAlgorithm(const BSAFEUtility::Algorithm& algorithm,
                                                             const BSAFEUtility::Key& privateKey,
                                                             unsigned maxSignatureLength, bool drawsRandom)
    : m_algorithm(algorithm), m_key(privateKey), m_maxSignatureLength(maxSignatureLength),
      m_drawsRandom(drawsRandom)
{
    SCOPE("SoftwareKRYSignatureAlgorithm::ctor");
}

SoftwareKRYSignatureAlgorithm::~SoftwareKRYSignatureAlgorithm()
{
    SCOPE("SoftwareKRYSignatureAlgorithm::dtor");
}

TRVBuffer SoftwareKRYSignatureAlgorithm::signData(const r_buffer_t& data)
{
    SCOPE("signData");
    signDataInit();
    signDataUpdate(data);
    return signDataFinal();
}

void SoftwareKRYSignatureAlgorithm::signDataInit()
{
    SCOPE("signDataInit");
    BSAFEUtility::signInit(m_algorithm.obj(), m_key.obj(), BSAFEUtility::SIGNATURE_CHOOSER);
}

void SoftwareKRYSignatureAlgorithm::signDataUpdate(const r_buffer_t& data)
{
    SCOPE("signDataUpdate");
    BSAFEUtility::signUpdate(m_algorithm.obj(), data.data, SoftwareKRYSupport::kitLength(data.length));
}

TRVBuffer SoftwareKRYSignatureAlgorithm::signDataFinal()
{
    SCOPE("signDataFinal");
    // A signature is public, so its room is not sensitive. m_maxSignatureLength is the limit the
    // kit is told, and take returns the actual length.
    SoftwareKRYOutput out(m_maxSignatureLength, false);
    unsigned written = 0;
    // Declared outside the condition so that the random object is still alive when signFinal uses
    // its handle.
    std::optional<BSAFEUtility::Algorithm> random;
    // Schemes such as DSA need a fresh random value for each signature; the others pass null.
    if (m_drawsRandom)
        random.emplace(RandomDataGenUtility::getBSAFERandomDataGenAlgorithm());
    BSAFEUtility::signFinal(m_algorithm.obj(), out.data(), &written, out.capacity(),
                            random ? random->obj() : nullptr);
    return out.take(written);
}
