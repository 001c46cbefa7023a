/*
 * Adapts a SoftwareKRYCipher, fixed to decryption by the false passed at construction, to the
 * decryption algorithm interface. Each method opens a trace scope and forwards to m_cipher, which
 * holds the working state for both the one-call and the stepwise route.
 */
#include "softwarekrydecryptionalgorithm.h"

#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrydecryptionalgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYDecryptionAlgorithm, TRVKRYDecryptionAlgorithm, "SoftwareKRYDecryptionAlgorithm")

SoftwareKRYDecryptionAlgorithm::SoftwareKRYDecryptionAlgorithm(SoftwareKRYCipher::Code code,
                                                         const BSAFEUtility::Algorithm& algorithm,
                                                         const BSAFEUtility::Key& key,
                                                         unsigned keySizeInBits)
    : m_cipher(code, algorithm, key, keySizeInBits, false)
{
    SCOPE("SoftwareKRYDecryptionAlgorithm::ctor");
}

SoftwareKRYDecryptionAlgorithm::~SoftwareKRYDecryptionAlgorithm()
{
    SCOPE("SoftwareKRYDecryptionAlgorithm::dtor");
}

// Uses the cipher's one-pass path rather than the three methods below, so update and final share
// one output buffer and no nested scopes are traced. That path initialises the cipher itself; no
// decryptDataInit() is needed before it.
TRVBuffer SoftwareKRYDecryptionAlgorithm::decryptData(const r_buffer_t& data)
{
    SCOPE("decryptData");
    return m_cipher.whole(data);
}

void SoftwareKRYDecryptionAlgorithm::decryptDataInit()
{
    SCOPE("decryptDataInit");
    m_cipher.init();
}

TRVBuffer SoftwareKRYDecryptionAlgorithm::decryptDataUpdate(const r_buffer_t& data)
{
    SCOPE("decryptDataUpdate");
    return m_cipher.update(data);
}

// Output can still arrive here, so the plaintext is complete only once this result is appended to
// those of the updates.
TRVBuffer SoftwareKRYDecryptionAlgorithm::decryptDataFinal()
{
    SCOPE("decryptDataFinal");
    return m_cipher.final();
}
