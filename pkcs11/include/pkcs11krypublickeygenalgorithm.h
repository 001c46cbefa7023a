/*
 * PKCS11KRYPublicKeyGenAlgorithm: RSA key pairs generated on the token as
 * permanent objects.  Both keys get as CKA_ID and CKA_LABEL the SHA-1 of
 * the modulus as the token reports it (20 raw bytes), which is how the
 * token store pairs a key with the certificate stored for it.  The public
 * key object may not encrypt, verify or wrap, the private key is sensitive;
 * the pair comes back as the public key's SubjectPublicKeyInfo and a
 * FORMAT_PKCS11 reference to the private key object.
 *
 * When giving the pair its identifier or reading it back fails, the two
 * new objects are destroyed before the failure is raised, so no key
 * without an identifier is left on the token.
 *
 * In a composite factory the software provider is attached before any
 * token and answers key-pair requests first: token keys are generated
 * through SlotManager::generateRSAKeyPair, which asks the slot's own
 * factory.
 */
#ifndef PKCS11KRYPUBLICKEYGENALGORITHM_H
#define PKCS11KRYPUBLICKEYGENALGORITHM_H

#include "pkcs11slothandle.h"
#include "pkcs11types.h"
#include "trvkrypublickeygenalgorithm.h"


class SlotManager;

class PKCS11KRYPublicKeyGenAlgorithm : public TRVKRYPublicKeyGenAlgorithm
{
public:
    enum KeyType : unsigned char {
        KEY_RSA = 1
    };

    PKCS11KRYPublicKeyGenAlgorithm(unsigned char keyType, const SlotManager& slot, unsigned int modulusBits);
    ~PKCS11KRYPublicKeyGenAlgorithm() override;

    TRV_DECLARE_IDENTITY();

    // 571004 "Algorithm is not supported" for a key type other than RSA,
    // before any token call.
    TRVKRYKeyPair generateKeyPair() override;

private:
    static void setKeyPairId(SlotManager& slot, CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey);
    static void destroyPair(SlotManager& slot, CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey);
    TRVKRYKeyPair readPair(CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey);

    unsigned char m_keyType;
    PKCS11SlotHandle m_slot;
    unsigned int m_modulusBits;
};

#endif
