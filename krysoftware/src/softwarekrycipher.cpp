#include "softwarekrycipher.h"

#include "randomdatagenutility.h"
#include "softwarekrysupport.h"

SoftwareKRYCipher::SoftwareKRYCipher(Code code, const BSAFEUtility::Algorithm& algorithm,
                                     const BSAFEUtility::Key& key, unsigned keySizeInBits, bool encrypt)
    : m_code(code), m_algorithm(algorithm), m_key(key), m_keySizeInBits(keySizeInBits), m_encrypt(encrypt)
{
}

unsigned SoftwareKRYCipher::maxOutput(unsigned length) const
{
    return m_code == RSA_PKCS ? m_keySizeInBits / 8 : length + 16;
}

void SoftwareKRYCipher::init()
{
    if (m_encrypt)
        BSAFEUtility::encryptInit(m_algorithm.obj(), m_key.obj(), BSAFEUtility::ENCRYPTION_CHOOSER);
    else
        BSAFEUtility::decryptInit(m_algorithm.obj(), m_key.obj(), BSAFEUtility::DECRYPTION_CHOOSER);
}

TRVBuffer SoftwareKRYCipher::update(const r_buffer_t& data)
{
    const unsigned length = SoftwareKRYSupport::kitLength(data.length);
    SecretBytes out(maxOutput(length));
    unsigned written = 0;
    const BSAFEUtility::Algorithm random = RandomDataGenUtility::getBSAFERandomDataGenAlgorithm();
    (m_encrypt ? BSAFEUtility::encryptUpdate : BSAFEUtility::decryptUpdate)(
        m_algorithm.obj(), out.data(), &written, static_cast<unsigned>(out.size()), data.data, length,
        random.obj());
    return SoftwareKRYSupport::result(out.data(), written, !m_encrypt);
}

TRVBuffer SoftwareKRYCipher::final()
{
    SecretBytes out(maxOutput(0));
    unsigned written = 0;
    const BSAFEUtility::Algorithm random = RandomDataGenUtility::getBSAFERandomDataGenAlgorithm();
    (m_encrypt ? BSAFEUtility::encryptFinal : BSAFEUtility::decryptFinal)(
        m_algorithm.obj(), out.data(), &written, static_cast<unsigned>(out.size()), random.obj());
    return SoftwareKRYSupport::result(out.data(), written, !m_encrypt);
}
