/*
 * Runs the kit's encoding or decoding as a stream: init, then updates, then final. m_encode picks
 * the kit function at each step and also decides whether the output is sensitive. Each step
 * returns only the bytes the kit wrote in that step, so the caller must join the results in order.
 */
#include "softwarekryrecoder.h"

#include "softwarekryoutput.h"
#include "softwarekrysupport.h"

namespace {

const unsigned FINAL_OUTPUT = 20;

} // namespace

SoftwareKRYRecoder::SoftwareKRYRecoder(Coding coding, const BSAFEUtility::Algorithm& algorithm, bool encode)
    : m_coding(coding), m_algorithm(algorithm), m_encode(encode)
{
}

void SoftwareKRYRecoder::init()
{
    (m_encode ? BSAFEUtility::encodeInit : BSAFEUtility::decodeInit)(m_algorithm.obj());
}

// Decoded bytes may be key material (PEM private keys): they are kept in
// sensitive storage.
TRVBuffer SoftwareKRYRecoder::update(const r_buffer_t& data)
{
    const unsigned length = SoftwareKRYSupport::kitLength(data.length);
    SoftwareKRYOutput out(length / 3 * 4 + 20, !m_encode);
    unsigned written = 0;
    (m_encode ? BSAFEUtility::encodeUpdate : BSAFEUtility::decodeUpdate)(
        m_algorithm.obj(), out.data(), &written, out.capacity(), data.data, length);
    return out.take(written);
}

// Must follow the last update, as it collects what the kit still holds back.
TRVBuffer SoftwareKRYRecoder::final()
{
    // 20 bytes fit the output's own array, so take returns a copy.
    SoftwareKRYOutput out(FINAL_OUTPUT, !m_encode);
    unsigned written = 0;
    (m_encode ? BSAFEUtility::encodeFinal : BSAFEUtility::decodeFinal)(m_algorithm.obj(), out.data(), &written,
                                                                       out.capacity());
    return out.take(written);
}
