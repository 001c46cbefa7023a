/*
 * Runs a kit cipher in one direction, chosen at construction, either in steps through init(),
 * update() and final() or in a single call through whole(). The steps share the state held in
 * m_algorithm, so init() has to come first and final() last. Each producing step sizes its buffer
 * with maxOutput(), lets the kit report how many bytes it wrote, and returns just that many.
 */
#include "softwarekrycipher.h"

#include "randomdatagenutility.h"
#include "softwarekryoutput.h"
#include "softwarekrysupport.h"

#include <optional>

namespace {

// The random object one kit step is given: a fresh one when asked for,
// otherwise none (a null object).
class StepRandom {
public:
    explicit StepRandom(bool wanted)
    {
        if (wanted)
            m_random.emplace(RandomDataGenUtility::getBSAFERandomDataGenAlgorithm());
    }

    // The pointer is borrowed from m_random, so the StepRandom must stay alive until the kit call
    // returns.
    kit::AlgorithmObject* obj() const { return m_random ? m_random->obj() : nullptr; }

private:
    std::optional<BSAFEUtility::Algorithm> m_random;
};

} // namespace

SoftwareKRYCipher::SoftwareKRYCipher(Code code, const BSAFEUtility::Algorithm& algorithm,
                                     const BSAFEUtility::Key& key, unsigned keySizeInBits, bool encrypt)
    : m_code(code), m_algorithm(algorithm), m_key(key), m_keySizeInBits(keySizeInBits), m_encrypt(encrypt)
{
}

// Upper bound for one step's output, not the exact size. With RSA_PKCS the input length is
// ignored: a 1024-bit key gives 128. Otherwise 20 bytes of input give 36, and final(), which
// passes 0, gets 16.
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
    SoftwareKRYOutput out(maxOutput(length), !m_encrypt);
    unsigned written = 0;
    const StepRandom random(drawsRandom());
    (m_encrypt ? BSAFEUtility::encryptUpdate : BSAFEUtility::decryptUpdate)(
        m_algorithm.obj(), out.data(), &written, out.capacity(), data.data, length, random.obj());
    return out.take(written);
}

// Restarts m_algorithm, so calling it between init() and final() would drop the stepwise operation
// in progress.
TRVBuffer SoftwareKRYCipher::whole(const r_buffer_t& data)
{
    init();
    const unsigned length = SoftwareKRYSupport::kitLength(data.length);
    const unsigned updateRoom = maxOutput(length);
    // One buffer serves both steps: outside RSA_PKCS, 20 bytes of input reserve 36 + 16 = 52.
    // Update is limited to its own 36, which leaves final at least 16 after the bytes already
    // written.
    SoftwareKRYOutput out(updateRoom + maxOutput(0), !m_encrypt);
    unsigned updated = 0, finished = 0;
    const StepRandom random(drawsRandom());
    (m_encrypt ? BSAFEUtility::encryptUpdate : BSAFEUtility::decryptUpdate)(
        m_algorithm.obj(), out.data(), &updated, updateRoom, data.data, length, random.obj());
    const StepRandom finalRandom(drawsRandom());
    (m_encrypt ? BSAFEUtility::encryptFinal : BSAFEUtility::decryptFinal)(
        m_algorithm.obj(), out.data() + updated, &finished, out.capacity() - updated, finalRandom.obj());
    return out.take(updated + finished);
}

TRVBuffer SoftwareKRYCipher::final()
{
    SoftwareKRYOutput out(maxOutput(0), !m_encrypt);
    unsigned written = 0;
    const StepRandom random(drawsRandom());
    (m_encrypt ? BSAFEUtility::encryptFinal : BSAFEUtility::decryptFinal)(
        m_algorithm.obj(), out.data(), &written, out.capacity(), random.obj());
    return out.take(written);
}
