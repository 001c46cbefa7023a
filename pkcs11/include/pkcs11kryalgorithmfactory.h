/*
 * PKCS11KRYAlgorithmFactory: the crypto provider of one token slot, as the
 * composite factory attaches it after the software provider.  It answers
 * only what the token can do: random data, RSA key pairs made on the
 * token, and MD5-with-RSA and SHA-1-with-RSA signatures, RSA PKCS #1
 * encryption and decryption with keys that live on the token (keys in
 * FORMAT_PKCS11; the key format is the only test).  Everything else,
 * digests and signature checks among them, is null, so the composite
 * moves on to the next provider.
 *
 * A FORMAT_PKCS11 key of another token makes its maker raise 577004
 * "Token Label invalid.  Token may have been removed." rather than answer
 * null.
 *
 * Since software answers first in a composite, the token's random and
 * key-pair generators are reached only through
 * SlotManager::generateRSAKeyPair (or a factory asked directly).
 *
 * The factory, and every algorithm object it makes, holds a library
 * manager and a slot handle of its own, so each stays usable after the
 * caller's manager, slot handle and factory are gone.  Algorithm objects
 * made by one factory and its duplicates share the slot's one session and
 * its mutex.
 */
#ifndef PKCS11KRYALGORITHMFACTORY_H
#define PKCS11KRYALGORITHMFACTORY_H

#include "pkcs11slothandle.h"
#include "pkcs11types.h"
#include "trvkryalgorithmfactory.h"

#include <memory>

class PKCS11Client;
class PKCS11Manager;
class SlotManager;

class PKCS11KRYAlgorithmFactory : public TRVKRYAlgorithmFactory
{
public:
    PKCS11KRYAlgorithmFactory(const PKCS11Manager& manager, const SlotManager& slot, CK_SLOT_ID slotId);
    PKCS11KRYAlgorithmFactory(const PKCS11KRYAlgorithmFactory& other);
    ~PKCS11KRYAlgorithmFactory() override;

    TRVKRYAlgorithmFactory* duplicate() const override;

    TRVKRYRandomDataGenAlgorithm* make_Default_RandomDataGenAlgorithm(const r_buffer_t* seed) const override;
    TRVKRYPublicKeyGenAlgorithm* make_RSA_PublicKeyGenAlgorithm(unsigned int modulusBits) const override;
    TRVKRYDigestAlgorithm* make_MD5_DigestAlgorithm() const override;
    TRVKRYDigestAlgorithm* make_SHA1_DigestAlgorithm() const override;
    TRVKRYSignatureAlgorithm* make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& privateKey) const override;
    TRVKRYSignatureAlgorithm* make_SHA1WithRSA_SignatureAlgorithm(const TRVKRYKey& privateKey) const override;
    TRVKRYVerificationAlgorithm* make_MD5WithRSA_VerificationAlgorithm(const TRVKRYKey& publicKey) const override;
    TRVKRYVerificationAlgorithm* make_SHA1WithRSA_VerificationAlgorithm(const TRVKRYKey& publicKey) const override;
    TRVKRYEncryptionAlgorithm* make_RSAPKCS_EncryptionAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYDecryptionAlgorithm* make_RSAPKCS_DecryptionAlgorithm(const TRVKRYKey& key,
                                                                const r_buffer_t* keyRecoveryBlock) const override;

    TRV_DECLARE_IDENTITY();

private:
    PKCS11KRYAlgorithmFactory& operator=(const PKCS11KRYAlgorithmFactory&) = delete;

    struct Impl
    {
        Impl(const PKCS11Manager& libraryManager, const SlotManager& slotManager, CK_SLOT_ID slot_id);
        ~Impl();

        PKCS11SlotHandle slot;
        PKCS11Client* client;
        CK_SLOT_ID slotId;
    };

    std::unique_ptr<Impl> m_impl;
};

#endif
