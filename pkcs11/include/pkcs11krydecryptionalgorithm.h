/*
 * PKCS11KRYDecryptionAlgorithm: RSA PKCS #1 v1.5 decryption with a private
 * key that stays on the token.  The plain text comes back in a sensitive
 * buffer.
 *
 * decryptData holds the slot mutex from its first Cryptoki call to its
 * last; the multi-part form holds no slot lock, so on one slot multi-part
 * operations must not interleave with each other or with one-shot ones.
 */
#ifndef PKCS11KRYDECRYPTIONALGORITHM_H
#define PKCS11KRYDECRYPTIONALGORITHM_H

#include "pkcs11tokenkey.h"
#include "trvkrydecryptionalgorithm.h"

class SlotManager;

class PKCS11KRYDecryptionAlgorithm : public TRVKRYDecryptionAlgorithm
{
public:
    enum CipherType : unsigned char {
        CIPHER_RSA_PKCS = 0
    };

    // 577004 for a key of another token, 577005 for a key record without an
    // object id, 571004 for another cipher type.
    PKCS11KRYDecryptionAlgorithm(unsigned char cipherType, const SlotManager& slot, const TRVKRYKey& key);
    ~PKCS11KRYDecryptionAlgorithm() override;

    TRV_DECLARE_IDENTITY();

    TRVBuffer decryptData(const r_buffer_t& data) override;
    void decryptDataInit() override;
    TRVBuffer decryptDataUpdate(const r_buffer_t& data) override;
    TRVBuffer decryptDataFinal() override;

private:
    unsigned char m_cipherType;
    PKCS11TokenKey m_key;
};

#endif
