#include "softwarekryrecoder.h"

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
    SecretBytes out(length / 3 * 4 + 20);
    unsigned written = 0;
    (m_encode ? BSAFEUtility::encodeUpdate : BSAFEUtility::decodeUpdate)(
        m_algorithm.obj(), out.data(), &written, static_cast<unsigned>(out.size()), data.data, length);
    return SoftwareKRYSupport::result(out.data(), written, !m_encode);
}

TRVBuffer SoftwareKRYRecoder::final()
{
    SecretBytes out(FINAL_OUTPUT);
    unsigned written = 0;
    (m_encode ? BSAFEUtility::encodeFinal : BSAFEUtility::decodeFinal)(m_algorithm.obj(), out.data(), &written,
                                                                       FINAL_OUTPUT);
    return SoftwareKRYSupport::result(out.data(), written, !m_encode);
}
