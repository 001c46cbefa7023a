/*
 * Adapts a SoftwareKRYCipher, fixed to encryption by the true passed at construction, to the
 * encryption algorithm interface. The one-call and stepwise methods all work on the single
 * m_cipher, so one object can carry one encryption at a time.
 */
#include "softwarekryencryptionalgorithm.h"

#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekryencryptionalgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYEncryptionAlgorithm, TRVKRYEncryptionAlgorithm, "SoftwareKRYEncryptionAlgorithm")

SoftwareKRYEncryptionAlgorithm::SoftwareKRYEncryptionAlgorithm(SoftwareKRYCipher::Code code,
                                                         const BSAFEUtility::Algorithm& algorithm,
                                                         const BSAFEUtility::Key& key,
                                                         unsigned keySizeInBits)
    : m_cipher(code, algorithm, key, keySizeInBits, true)
{
    SCOPE("SoftwareKRYEncryptionAlgorithm::ctor");
}

SoftwareKRYEncryptionAlgorithm::~SoftwareKRYEncryptionAlgorithm()
{
    SCOPE("SoftwareKRYEncryptionAlgorithm::dtor");
}

// Takes the cipher's one-pass path, which initialises, updates and finishes in a single buffer, so
// neither encryptDataInit() nor encryptDataFinal() belongs around it.
TRVBuffer SoftwareKRYEncryptionAlgorithm::encryptData(const r_buffer_t& data)
{
    SCOPE("encryptData");
    return m_cipher.whole(data);
}

void SoftwareKRYEncryptionAlgorithm::encryptDataInit()
{
    SCOPE("encryptDataInit");
    m_cipher.init();
}

TRVBuffer SoftwareKRYEncryptionAlgorithm::encryptDataUpdate(const r_buffer_t& data)
{
    SCOPE("encryptDataUpdate");
    return m_cipher.update(data);
}

// The ciphertext is the updates' results in call order followed by this one; leaving it out can
// cut off the end.
TRVBuffer SoftwareKRYEncryptionAlgorithm::encryptDataFinal()
{
    SCOPE("encryptDataFinal");
    return m_cipher.final();
}

// This implementation has no block to offer and returns null for every key and algorithm, so
// callers must test the pointer before using it.
const TRVBuffer* SoftwareKRYEncryptionAlgorithm::getKeyRecoveryBlock()
{
    SCOPE("getKeyRecoveryBlock");
    return nullptr;
}
