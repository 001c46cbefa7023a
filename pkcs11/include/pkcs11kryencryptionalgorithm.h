/*
 * PKCS11KRYEncryptionAlgorithm: RSA PKCS #1 v1.5 "encryption" with a key
 * that stays on the token (a private key, since public keys come out of
 * the token as SubjectPublicKeyInfo keys and are used in software).
 *
 * The 36-byte rule: a one-shot encryption of exactly 36 bytes (an MD5 and a
 * SHA-1 digest side by side) runs as C_Sign with CKM_RSA_PKCS when some RSA
 * mechanism of the token (CKM_RSA_PKCS or CKM_RSA_X_509) may sign.  The
 * SSL 3.0 and TLS 1.0 handshake signatures are private-key encryptions of
 * those 36 bytes, and tokens commonly refuse C_Encrypt with a private key
 * while they sign with it; the result is the same block-type-1 RSA block.
 * Any other length, or a token whose RSA mechanisms cannot sign, goes to
 * C_Encrypt.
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
