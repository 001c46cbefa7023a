/*
 * Decrypts data with an RSA key on a token, using PKCS#1 v1.5 padding. The key member supplies the
 * object handle, the session and the client, and the calls on one object share that session. A
 * caller either uses decryptData for a whole message or goes through init, update and final in
 * that order.
 */
#include "pkcs11krydecryptionalgorithm.h"

#include "pkcs11client.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/pkcs11krydecryptionalgorithm";

#define SCOPE(name) \
    TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "PKCS11KRYDecryptionAlgorithm::" name "()")

} // namespace

PKCS11KRYDecryptionAlgorithm::PKCS11KRYDecryptionAlgorithm(unsigned char cipherType, const SlotManager& slot,
                                                           const TRVKRYKey& key)
    : m_cipherType(cipherType), m_key(slot, key)
{
    SCOPE("PKCS11KRYDecryptionAlgorithm");
    // Throwing here means that no object with another cipher type can exist, so decryptDataInit
    // can name its mechanism outright.
    if (m_cipherType != CIPHER_RSA_PKCS)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_NOT_SUPPORTED, "Algorithm is not supported");
}

PKCS11KRYDecryptionAlgorithm::~PKCS11KRYDecryptionAlgorithm()
{
    SCOPE("~PKCS11KRYDecryptionAlgorithm");
}

TRV_DEFINE_IDENTITY(PKCS11KRYDecryptionAlgorithm, TRVKRYDecryptionAlgorithm, "PKCS11KRYDecryptionAlgorithm")

TRVBuffer PKCS11KRYDecryptionAlgorithm::decryptData(const r_buffer_t& data)
{
    SCOPE("decryptData");
    // Taken before the init, so that others who lock this slot's mutex cannot come between init
    // and decrypt.
    TRVMutexLocker lock(&m_key.getSlot().getMutex());
    decryptDataInit();
    return m_key.finishOperation(&PKCS11Client::decrypt, TRVBuffer(data));
}

void PKCS11KRYDecryptionAlgorithm::decryptDataInit()
{
    SCOPE("decryptDataInit");
    const CK_OBJECT_HANDLE object = m_key.findObject();
    // This mechanism takes no parameter, hence the null pointer and length 0.
    CK_MECHANISM record = {CKM_RSA_PKCS, nullptr, 0};
    m_key.getClient().decryptInit(m_key.getSessionHandle(), &record, object);
}

TRVBuffer PKCS11KRYDecryptionAlgorithm::decryptDataUpdate(const r_buffer_t& data)
{
    SCOPE("decryptDataUpdate");
    TRVBuffer output;
    m_key.getClient().decryptUpdate(m_key.getSessionHandle(), TRVBuffer(data), output);
    return output;
}

TRVBuffer PKCS11KRYDecryptionAlgorithm::decryptDataFinal()
{
    SCOPE("decryptDataFinal");
    TRVBuffer output;
    m_key.getClient().decryptFinal(m_key.getSessionHandle(), output);
    return output;
}
