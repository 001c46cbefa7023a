/*
 * PKCS11KRYEncryptionAlgorithm: RSA PKCS #1 v1.5 "encryption" with a key
 * that stays on the token (a private key, since public keys come out of
 * the token as SubjectPublicKeyInfo keys and are used in software).
 *
 * A one-shot encryption runs as C_Sign with CKM_RSA_PKCS when some RSA
 * mechanism of the token (CKM_RSA_PKCS or CKM_RSA_X_509) may sign.  A
 * private-key "encryption" is a block-type-1 RSA block, which is what
 * C_Sign with CKM_RSA_PKCS makes, while C_Encrypt makes a block of type 2
 * or is refused for a private key (SoftHSM2: CKR_KEY_FUNCTION_NOT_PERMITTED).
 * The SSL 3.0 and TLS 1.0 handshake signatures are such encryptions of 36
 * bytes (an MD5 and a SHA-1 digest side by side) and rely on this; so does
 * any other length, which the software provider encrypts the same way.
 * Only a token whose RSA mechanisms cannot sign goes to C_Encrypt.
 *
 * encryptData holds the slot mutex from its first Cryptoki call to its
 * last; the multi-part form holds no slot lock, so on one slot multi-part
 * operations must not interleave with each other or with one-shot ones.
 */
#ifndef PKCS11KRYENCRYPTIONALGORITHM_H
#define PKCS11KRYENCRYPTIONALGORITHM_H

#include "pkcs11tokenkey.h"
#include "trvkryencryptionalgorithm.h"

class SlotManager;

class PKCS11KRYEncryptionAlgorithm : public TRVKRYEncryptionAlgorithm
{
public:
    enum CipherType : unsigned char {
        CIPHER_RSA_PKCS = 0
    };

    // 577004 for a key of another token, 577005 for a key record without an
    // object id, 571004 for another cipher type.
    PKCS11KRYEncryptionAlgorithm(unsigned char cipherType, const SlotManager& slot, const TRVKRYKey& key);
    ~PKCS11KRYEncryptionAlgorithm() override;

    TRV_DECLARE_IDENTITY();

    TRVBuffer encryptData(const r_buffer_t& data) override;
    void encryptDataInit() override;
    TRVBuffer encryptDataUpdate(const r_buffer_t& data) override;
    TRVBuffer encryptDataFinal() override;
    // Always null.
    const TRVBuffer* getKeyRecoveryBlock() override;

private:
    unsigned char m_cipherType;
    PKCS11TokenKey m_key;
};

#endif
