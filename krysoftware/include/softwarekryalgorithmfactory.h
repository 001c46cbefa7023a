// The software provider's algorithm factory: all 42 makers over the kit.
// A request whose arguments or key it cannot use is declined: the reason
// goes to the trace and the maker returns null.  The factory holds nothing
// but its descriptor, so any number of threads may use it at once, and its
// products share kit objects with no one but each other.
#ifndef KRYSOFTWARE_SOFTWAREKRYALGORITHMFACTORY_H
#define KRYSOFTWARE_SOFTWAREKRYALGORITHMFACTORY_H

#include "bsafeutility.h"
#include "trvkryalgorithmfactory.h"
#include "trvkryattachinfo.h"

// Makes the provider's algorithm objects behind the abstract factory interface: the maker chosen
// fixes the algorithm, and its arguments carry only what that algorithm leaves open, such as a key
// size, an initialization vector or a password. The makers are const and hand back base-class
// pointers, so callers never name a concrete software class. Two static converters sit between the
// toolkit's keys and the kit's. They yield a kit key and its size in bits, which are what the
// cipher, signature and verification objects are built from, next to a kit algorithm object.
class SoftwareKRYAlgorithmFactory : public TRVKRYAlgorithmFactory {
public:
    // Explicit, so that a bare attach record never turns into a factory by silent conversion.
    explicit SoftwareKRYAlgorithmFactory(const TRVKRYAttachInfo::SOFTWARE& attachInfo);
    // Copying is allowed although assignment is not: a factory's descriptor is fixed when the
    // object is made.
    SoftwareKRYAlgorithmFactory(const SoftwareKRYAlgorithmFactory& other);
    ~SoftwareKRYAlgorithmFactory() override;

    // A copy for a holder that has only a base-class pointer and so cannot call the copy
    // constructor itself.
    TRVKRYAlgorithmFactory* duplicate() const override;

    // A null seed asks for a generator with nothing mixed in. A seed that is given goes into the
    // process-wide generator, so its effect is not confined to the object returned.
    TRVKRYRandomDataGenAlgorithm* make_Default_RandomDataGenAlgorithm(const r_buffer_t* seed) const override;
    TRVKRYPublicKeyGenAlgorithm* make_RSA_PublicKeyGenAlgorithm(unsigned int modulusBits) const override;
    // The size is that of the prime p alone. The generator keeps q at 160 bits and makes new
    // parameters for each pair, so two pairs from one object do not share a domain.
    TRVKRYPublicKeyGenAlgorithm* make_DSA_PublicKeyGenAlgorithm(unsigned int primeBits) const override;
    // The DES and triple-DES makers take no size because the algorithm fixes it; RC2 and RC4 keys
    // vary in length, so their makers ask for one.
    TRVKRYSecretKeyGenAlgorithm* make_DES_SecretKeyGenAlgorithm() const override;
    TRVKRYSecretKeyGenAlgorithm* make_DES2KEY_SecretKeyGenAlgorithm() const override;
    TRVKRYSecretKeyGenAlgorithm* make_DES3KEY_SecretKeyGenAlgorithm() const override;
    // The size is in bits, not bytes: a 16-byte key is asked for as 128.
    TRVKRYSecretKeyGenAlgorithm* make_RC2_SecretKeyGenAlgorithm(unsigned int keySizeInBits) const override;
    TRVKRYSecretKeyGenAlgorithm* make_RC4_SecretKeyGenAlgorithm(unsigned int keySizeInBits) const override;
    // The three PBE makers differ only in the digest. PKCS #5 v1.5 takes 8 bytes of DES key and 8
    // of IV from one digest value, so the 16 bytes of MD2 or MD5 are used up, while SHA-1 leaves 4
    // of its 20 over.
    TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithMD2_SecretKeyGenAlgorithm(
        const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithMD5_SecretKeyGenAlgorithm(
        const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithSHA1_SecretKeyGenAlgorithm(
        const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const override;
    // The generator's digest selector is numbered differently here: for PFX 0 means SHA-1, for PBE
    // 0 means MD2 and SHA-1 is 2. The two must not be mixed.
    TRVKRYSecretKeyGenAlgorithm* make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(
        const r_buffer_t& virtualPassword, const r_buffer_t& salt, unsigned int iterationCount) const override;
    TRVKRYSecretKeyGenAlgorithm* make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(
        unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
        unsigned int iterationCount) const override;
    // RC4 has no IV, so here the derivation yields a key only.
    TRVKRYSecretKeyGenAlgorithm* make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(
        unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
        unsigned int iterationCount) const override;
    TRVKRYDigestAlgorithm* make_MD2_DigestAlgorithm() const override;
    TRVKRYDigestAlgorithm* make_MD5_DigestAlgorithm() const override;
    TRVKRYDigestAlgorithm* make_SHA1_DigestAlgorithm() const override;
    // The keyed makers return the same interface as the plain digests, but the object behind it is
    // an HMAC engine and not a kit digest object. The key comes as raw bytes, not as a TRVKRYKey.
    TRVKRYDigestAlgorithm* make_MD2_KeyedDigestAlgorithm(const r_buffer_t& keyBlob) const override;
    TRVKRYDigestAlgorithm* make_MD5_KeyedDigestAlgorithm(const r_buffer_t& keyBlob) const override;
    TRVKRYDigestAlgorithm* make_SHA1_KeyedDigestAlgorithm(const r_buffer_t& keyBlob) const override;
    TRVKRYSignatureAlgorithm* make_MD2WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYSignatureAlgorithm* make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYSignatureAlgorithm* make_SHA1WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const override;
    // DSA signing needs a fresh random value for each signature, so unlike the RSA signers this
    // one must be set up to draw randomness.
    TRVKRYSignatureAlgorithm* make_SHA1WithDSA_SignatureAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYVerificationAlgorithm* make_MD2WithRSA_VerificationAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYVerificationAlgorithm* make_MD5WithRSA_VerificationAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYVerificationAlgorithm* make_SHA1WithRSA_VerificationAlgorithm(const TRVKRYKey& key) const override;
    TRVKRYVerificationAlgorithm* make_SHA1WithDSA_VerificationAlgorithm(const TRVKRYKey& key) const override;
    // There is no IV or pad argument because PKCS #1 v1.5 brings its own padding, at least 11
    // bytes of it: a 1024-bit modulus is 128 bytes long and leaves 117 for the message.
    TRVKRYEncryptionAlgorithm* make_RSAPKCS_EncryptionAlgorithm(const TRVKRYKey& key) const override;
    // The cipher works on 8-byte blocks and takes an 8-byte IV. Decryption needs the same IV and
    // the same pad value, neither of which travels with the ciphertext.
    TRVKRYEncryptionAlgorithm* make_DESCBCIV8_EncryptionAlgorithm(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                                  int pad) const override;
    // The cipher has one triple-DES code and the kit choosers list only the three-key method, so a
    // two-key K1, K2 has to reach the kit as K1, K2, K1.
    TRVKRYEncryptionAlgorithm* make_DES2KEYEDECBCIV8_EncryptionAlgorithm(const TRVKRYKey& key,
                                                                         const r_buffer_t& initVector,
                                                                         int pad) const override;
    TRVKRYEncryptionAlgorithm* make_DES3KEYEDECBCIV8_EncryptionAlgorithm(const TRVKRYKey& key,
                                                                         const r_buffer_t& initVector,
                                                                         int pad) const override;
    TRVKRYEncryptionAlgorithm* make_RC2CBCIV8_EncryptionAlgorithm(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                                  int pad) const override;
    // RC4 is a stream cipher: output is as long as input, and with no IV to vary it one key gives
    // the same keystream each time, so a key should serve one message.
    TRVKRYEncryptionAlgorithm* make_RC4_EncryptionAlgorithm(const TRVKRYKey& key) const override;
    // The recovery block is a pointer because it is optional. This provider's own encryption
    // objects return null for theirs, so data encrypted here has none to pass.
    TRVKRYDecryptionAlgorithm* make_RSAPKCS_DecryptionAlgorithm(const TRVKRYKey& key,
                                                                const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_DESCBCIV8_DecryptionAlgorithm(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                                  int pad,
                                                                  const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_DES2KEYEDECBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int pad, const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_DES3KEYEDECBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& key, const r_buffer_t& initVector, int pad, const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_RC2CBCIV8_DecryptionAlgorithm(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                                  int pad,
                                                                  const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYDecryptionAlgorithm* make_RC4_DecryptionAlgorithm(const TRVKRYKey& key,
                                                            const r_buffer_t* keyRecoveryBlock) const override;
    TRVKRYEncodeAlgorithm* make_BASE64_EncodeAlgorithm() const override;
    TRVKRYDecodeAlgorithm* make_BASE64_DecodeAlgorithm() const override;

    TRV_DECLARE_IDENTITY();

    // Fill the kit key and return its size in bits, or 0 after tracing why
    // the key does not fit.  ALGORITHM_NONE accepts any algorithm.
    static unsigned asymmetricKeyToBSAFEKey(const TRVKRYKey& key, BSAFEUtility::Key& kitKey,
                                            TRVKRYKey::Algorithm expected);
    // Zero doubles as the failure sign, since no usable key has zero bits: test the result before
    // using kitKey.
    static unsigned symmetricKeyToBSAFEKey(const TRVKRYKey& key, BSAFEUtility::Key& kitKey,
                                           TRVKRYKey::Algorithm expected);

private:
    // Without assignment the descriptor cannot change under a thread that is inside a maker.
    SoftwareKRYAlgorithmFactory& operator=(const SoftwareKRYAlgorithmFactory&) = delete;

    TRVKRYAttachInfo::SOFTWARE m_attachInfo;
};

#endif
