// The algorithm factory that the toolkit hands around.  It owns an ordered
// list of provider factories and answers each maker by asking them in
// attach order; the first non-null answer wins.  With nothing attached, the
// first request attaches the software provider, so a new composite is
// usable at once.  One operation can be pinned to one attached provider,
// and the composite remembers which provider answered each operation last.
//
// A composite may be shared between threads: attaching, preferences and the
// last-handler record are guarded by the composite's own mutex, which is
// never held while a provider makes an algorithm object.
#ifndef TRVKRYCOMPOSITEALGORITHMFACTORY_H
#define TRVKRYCOMPOSITEALGORITHMFACTORY_H

#include "trvkryalgorithmfactory.h"
#include "trvkryattachinfo.h"

class TRVKRYCompositeAlgorithmFactoryAttributes;

class TRV_EXPORT TRVKRYCompositeAlgorithmFactory : public TRVKRYAlgorithmFactory
{
public:
    // The makers' positions in the factory interface, 1 to 42; 0 is no ID.
    enum AlgorithmFactoryMethodID : unsigned char {
        METHOD_DEFAULT_RANDOMDATAGEN = 1,
        METHOD_RSA_PUBLICKEYGEN,
        METHOD_DSA_PUBLICKEYGEN,
        METHOD_DES_SECRETKEYGEN,
        METHOD_DES2KEY_SECRETKEYGEN,
        METHOD_DES3KEY_SECRETKEYGEN,
        METHOD_RC2_SECRETKEYGEN,
        METHOD_RC4_SECRETKEYGEN,
        METHOD_PBEDESWITHMD2_SECRETKEYGEN,
        METHOD_PBEDESWITHMD5_SECRETKEYGEN,
        METHOD_PBEDESWITHSHA1_SECRETKEYGEN,
        METHOD_PFXDES3KEYWITHSHA1_SECRETKEYGEN,
        METHOD_PFXRC2WITHSHA1_SECRETKEYGEN,
        METHOD_PFXRC4WITHSHA1_SECRETKEYGEN,
        METHOD_MD2_DIGEST,
        METHOD_MD5_DIGEST,
        METHOD_SHA1_DIGEST,
        METHOD_MD2_KEYEDDIGEST,
        METHOD_MD5_KEYEDDIGEST,
        METHOD_SHA1_KEYEDDIGEST,
        METHOD_MD2WITHRSA_SIGNATURE,
        METHOD_MD5WITHRSA_SIGNATURE,
        METHOD_SHA1WITHRSA_SIGNATURE,
        METHOD_SHA1WITHDSA_SIGNATURE,
        METHOD_MD2WITHRSA_VERIFICATION,
        METHOD_MD5WITHRSA_VERIFICATION,
        METHOD_SHA1WITHRSA_VERIFICATION,
        METHOD_SHA1WITHDSA_VERIFICATION,
        METHOD_RSAPKCS_ENCRYPTION,
        METHOD_DESCBCIV8_ENCRYPTION,
        METHOD_DES2KEYEDECBCIV8_ENCRYPTION,
        METHOD_DES3KEYEDECBCIV8_ENCRYPTION,
        METHOD_RC2CBCIV8_ENCRYPTION,
        METHOD_RC4_ENCRYPTION,
        METHOD_RSAPKCS_DECRYPTION,
        METHOD_DESCBCIV8_DECRYPTION,
        METHOD_DES2KEYEDECBCIV8_DECRYPTION,
        METHOD_DES3KEYEDECBCIV8_DECRYPTION,
        METHOD_RC2CBCIV8_DECRYPTION,
        METHOD_RC4_DECRYPTION,
        METHOD_BASE64_ENCODE,
        METHOD_BASE64_DECODE
    };

    TRVKRYCompositeAlgorithmFactory();
    // Duplicates every attached provider; preferences follow the copies,
    // last handlers start empty.
    TRVKRYCompositeAlgorithmFactory(const TRVKRYCompositeAlgorithmFactory& other);
    TRVKRYCompositeAlgorithmFactory& operator=(const TRVKRYCompositeAlgorithmFactory&) = delete;
    // Deletes every attached provider.
    ~TRVKRYCompositeAlgorithmFactory() override;

    TRVKRYAlgorithmFactory* duplicate() const override;

    // Attach a provider after those attached already and return it; the
    // composite keeps it.  The result is what setImplHandler accepts.  A
    // plug-in that cannot be loaded raises 571011, one that registers or
    // makes no factory 572003; the token's failures (connect, slot, login)
    // pass through.  A failed attach attaches nothing.
    TRVKRYAlgorithmFactory* attachImpl(const TRVKRYAttachInfo::SOFTWARE& info);
    TRVKRYAlgorithmFactory* attachImpl(const TRVKRYAttachInfo::PKCS11& info);

    // The software plug-in's shared factory, the same object on every call.
    // It belongs to the plug-in: nobody deletes it.
    static TRVKRYAlgorithmFactory* getDefaultImpl();

    // The makers of the factory interface, each answered by the first
    // provider (or only the preferred one) that does not decline.  A
    // provider's exception passes through, but for 577004 (a key of another
    // token): then the later providers are asked, and the first 577004 is
    // raised only when none answers, so that every attached token's keys
    // are reached.  The software provider's attach on an empty composite
    // fails as attachImpl does.
    //
    // 1 to 3: random data and key pairs.
    TRVKRYRandomDataGenAlgorithm* make_Default_RandomDataGenAlgorithm(const r_buffer_t* seed) const override;
    TRVKRYPublicKeyGenAlgorithm* make_RSA_PublicKeyGenAlgorithm(unsigned int modulusBits) const override;
    TRVKRYPublicKeyGenAlgorithm* make_DSA_PublicKeyGenAlgorithm(unsigned int primeBits) const override;

    // 4 to 8: fresh secret keys.
    TRVKRYSecretKeyGenAlgorithm* make_DES_SecretKeyGenAlgorithm() const override;
    TRVKRYSecretKeyGenAlgorithm* make_DES2KEY_SecretKeyGenAlgorithm() const override;
    TRVKRYSecretKeyGenAlgorithm* make_DES3KEY_SecretKeyGenAlgorithm() const override;
    TRVKRYSecretKeyGenAlgorithm* make_RC2_SecretKeyGenAlgorithm(unsigned int keySizeInBits) const override;
    TRVKRYSecretKeyGenAlgorithm* make_RC4_SecretKeyGenAlgorithm(unsigned int keySizeInBits) const override;

    // 9 to 11: PKCS #5 password-based DES keys; 12 to 14: PKCS #12 keys from
    // the virtual password.  These generators hand out the derived vector.
    TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithMD2_SecretKeyGenAlgorithm(
        const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithMD5_SecretKeyGenAlgorithm(
        const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithSHA1_SecretKeyGenAlgorithm(
        const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(
        const r_buffer_t& virtualPassword, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(
        unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
        unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(
        unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
        unsigned int iterationCount) const override;

    // 15 to 20: digests, then the same hashes keyed (HMAC).
    TRVKRYDigestAlgorithm* make_MD2_DigestAlgorithm() const override;
    TRVKRYDigestAlgorithm* make_MD5_DigestAlgorithm() const override;
    TRVKRYDigestAlgorithm* make_SHA1_DigestAlgorithm() const override;
    TRVKRYDigestAlgorithm* make_MD2_KeyedDigestAlgorithm(const r_buffer_t& key) const override;
    TRVKRYDigestAlgorithm* make_MD5_KeyedDigestAlgorithm(const r_buffer_t& key) const override;
    TRVKRYDigestAlgorithm* make_SHA1_KeyedDigestAlgorithm(const r_buffer_t& key) const override;

    // 21 to 28: PKCS #1 RSA and DSA signatures, then their verification.
    TRVKRYSignatureAlgorithm* make_MD2WithRSA_SignatureAlgorithm(const TRVKRYKey& privateKey) const override;
    TRVKRYSignatureAlgorithm* make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& privateKey) const override;
    TRVKRYSignatureAlgorithm* make_SHA1WithRSA_SignatureAlgorithm(const TRVKRYKey& privateKey) const override;
    TRVKRYSignatureAlgorithm* make_SHA1WithDSA_SignatureAlgorithm(const TRVKRYKey& privateKey) const override;
    TRVKRYVerificationAlgorithm* make_MD2WithRSA_VerificationAlgorithm(const TRVKRYKey& publicKey) const override;
    TRVKRYVerificationAlgorithm* make_MD5WithRSA_VerificationAlgorithm(const TRVKRYKey& publicKey) const override;
    TRVKRYVerificationAlgorithm* make_SHA1WithRSA_VerificationAlgorithm(const TRVKRYKey& publicKey) const override;
    TRVKRYVerificationAlgorithm* make_SHA1WithDSA_VerificationAlgorithm(const TRVKRYKey& publicKey) const override;

    // 29 to 34: encryption.  CBC ciphers take an 8-byte vector; a nonzero
    // padding switch selects PKCS #5 padding, 0 needs whole 8-byte blocks.
    TRVKRYEncryptionAlgorithm* make_RSAPKCS_EncryptionAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYEncryptionAlgorithm* make_DESCBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding) const override;
    TRVKRYEncryptionAlgorithm* make_DES2KEYEDECBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding) const override;
    TRVKRYEncryptionAlgorithm* make_DES3KEYEDECBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding) const override;
    TRVKRYEncryptionAlgorithm* make_RC2CBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding) const override;
    TRVKRYEncryptionAlgorithm* make_RC4_EncryptionAlgorithm(const TRVKRYKey& key) const override;

    // 35 to 40: decryption; the key recovery block may be null.
    TRVKRYDecryptionAlgorithm* make_RSAPKCS_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_DESCBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
        const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_DES2KEYEDECBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
        const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_DES3KEYEDECBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
        const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_RC2CBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
        const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_RC4_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t* keyRecoveryBlock) const override;

    // 41 and 42: Base64.
    TRVKRYEncodeAlgorithm* make_BASE64_EncodeAlgorithm() const override;
    TRVKRYDecodeAlgorithm* make_BASE64_DecodeAlgorithm() const override;

    // The preferred handler of an operation; null for none and for an ID
    // outside 1 to 42.
    const TRVKRYAlgorithmFactory* getImplHandler(AlgorithmFactoryMethodID id) const;
    // The provider that answered the last successful request of the
    // operation; null before one and for an ID outside 1 to 42.
    const TRVKRYAlgorithmFactory* getLastImplHandler(AlgorithmFactoryMethodID id) const;
    // Pins the operation to one attached provider, or lifts the pin with
    // null.  An ID outside 1 to 42 or a provider not attached here changes
    // nothing.
    void setImplHandler(AlgorithmFactoryMethodID id, const TRVKRYAlgorithmFactory* handler);

    TRV_DECLARE_IDENTITY();

private:
    TRVKRYCompositeAlgorithmFactoryAttributes* m_attributes;
};

#endif
