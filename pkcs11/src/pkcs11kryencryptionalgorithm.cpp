/*
 * Encrypts data with an RSA key on a token, either through the token's encrypt functions or, in
 * encryptData, through a signature object when the slot can sign with RSA. The init, update and
 * final methods do not make that choice and go to the encrypt functions directly. They share the
 * key member's session, so they must be called in that order.
 */
#include "pkcs11kryencryptionalgorithm.h"

#include "mechanisminfolist.h"
#include "pkcs11client.h"
#include "pkcs11krysignaturealgorithm.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/pkcs11kryencryptionalgorithm";

#define SCOPE(name) \
    TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "PKCS11KRYEncryptionAlgorithm::" name "()")

} // namespace

PKCS11KRYEncryptionAlgorithm::PKCS11KRYEncryptionAlgorithm(unsigned char cipherType, const SlotManager& slot,
                                                           const TRVKRYKey& key)
    : m_cipherType(cipherType), m_key(slot, key)
{
    SCOPE("PKCS11KRYEncryptionAlgorithm");
    if (m_cipherType != CIPHER_RSA_PKCS)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_NOT_SUPPORTED, "Algorithm is not supported");
}

PKCS11KRYEncryptionAlgorithm::~PKCS11KRYEncryptionAlgorithm()
{
    SCOPE("~PKCS11KRYEncryptionAlgorithm");
}

TRV_DEFINE_IDENTITY(PKCS11KRYEncryptionAlgorithm, TRVKRYEncryptionAlgorithm, "PKCS11KRYEncryptionAlgorithm")

TRVBuffer PKCS11KRYEncryptionAlgorithm::encryptData(const r_buffer_t& data)
{
    SCOPE("encryptData");
    // Signing comes first where the slot offers it: the data goes to a signature object with
    // DIGEST_NONE, built on the same slot and key. This path returns before the lock below is
    // taken and leaves m_key's own encrypt operation unstarted.
    if (MechanismInfoList(m_key.getSlot()).canSign(CATEGORY_RSA)) {
        PKCS11KRYSignatureAlgorithm signature(PKCS11KRYSignatureAlgorithm::DIGEST_NONE, m_key.getSlot(),
                                              m_key.getKey());
        return signature.signData(data);
    }
    // Covers both init and encrypt, which form one operation on the session.
    TRVMutexLocker lock(&m_key.getSlot().getMutex());
    encryptDataInit();
    return m_key.finishOperation(&PKCS11Client::encrypt, TRVBuffer(data));
}

void PKCS11KRYEncryptionAlgorithm::encryptDataInit()
{
    SCOPE("encryptDataInit");
    const CK_OBJECT_HANDLE object = m_key.findObject();
    // The record is a local, so it is valid only for the encryptInit call that follows.
    CK_MECHANISM record = {CKM_RSA_PKCS, nullptr, 0};
    m_key.getClient().encryptInit(m_key.getSessionHandle(), &record, object);
}

TRVBuffer PKCS11KRYEncryptionAlgorithm::encryptDataUpdate(const r_buffer_t& data)
{
    SCOPE("encryptDataUpdate");
    TRVBuffer output;
    m_key.getClient().encryptUpdate(m_key.getSessionHandle(), TRVBuffer(data), output);
    return output;
}

TRVBuffer PKCS11KRYEncryptionAlgorithm::encryptDataFinal()
{
    SCOPE("encryptDataFinal");
    TRVBuffer output;
    m_key.getClient().encryptFinal(m_key.getSessionHandle(), output);
    return output;
}

// There is no recovery block for this algorithm, so callers must expect null.
const TRVBuffer* PKCS11KRYEncryptionAlgorithm::getKeyRecoveryBlock()
{
    SCOPE("getKeyRecoveryBlock");
    return nullptr;
}
