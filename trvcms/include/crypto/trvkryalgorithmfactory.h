// The provider interface of the crypto framework: every algorithm object is
// made by one of these 42 operations.  The base answers null to all of them,
// meaning "not offered here"; a provider overrides what it supports.  A
// concrete maker returns null when it declines the algorithm, its arguments
// or its key, and raises only for failures of its engine.  The caller owns
// what a maker returns.  Arguments are only read and never kept by
// reference.
//
// The order of the makers is their method ID (1 to 42) as the composite
// factory numbers them; keep it.
#ifndef TRVKRYALGORITHMFACTORY_H
#define TRVKRYALGORITHMFACTORY_H

#include "trvclassidentity.h"
#include "trvkrydecodealgorithm.h"
#include "trvkrydecryptionalgorithm.h"
#include "trvkrydigestalgorithm.h"
#include "trvkryencodealgorithm.h"
#include "trvkryencryptionalgorithm.h"
#include "trvkrykey.h"
#include "trvkrypublickeygenalgorithm.h"
#include "trvkryrandomdatagenalgorithm.h"
#include "trvkrysecretkeygenalgorithm.h"
#include "trvkrysignaturealgorithm.h"
#include "trvkryverificationalgorithm.h"

class TRV_EXPORT TRVKRYAlgorithmFactory
{
public:
    TRVKRYAlgorithmFactory() = default;
    virtual ~TRVKRYAlgorithmFactory();

    // A new, independent copy owned by the caller.
    virtual TRVKRYAlgorithmFactory* duplicate() const = 0;

    // 1 to 3: random data and key pairs.
    virtual TRVKRYRandomDataGenAlgorithm* make_Default_RandomDataGenAlgorithm(const r_buffer_t* /*seed*/) const { return nullptr; }
    virtual TRVKRYPublicKeyGenAlgorithm* make_RSA_PublicKeyGenAlgorithm(unsigned int /*modulusBits*/) const { return nullptr; }
    virtual TRVKRYPublicKeyGenAlgorithm* make_DSA_PublicKeyGenAlgorithm(unsigned int /*primeBits*/) const { return nullptr; }

    // 4 to 8: fresh secret keys.
    virtual TRVKRYSecretKeyGenAlgorithm* make_DES_SecretKeyGenAlgorithm() const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_DES2KEY_SecretKeyGenAlgorithm() const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_DES3KEY_SecretKeyGenAlgorithm() const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_RC2_SecretKeyGenAlgorithm(unsigned int /*keySizeInBits*/) const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_RC4_SecretKeyGenAlgorithm(unsigned int /*keySizeInBits*/) const { return nullptr; }

    // 9 to 11: PKCS #5 password-based DES keys; 12 to 14: PKCS #12 keys from
    // the virtual password.  These generators hand out the derived vector.
    virtual TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithMD2_SecretKeyGenAlgorithm(
        const r_buffer_t& /*password*/, const r_buffer_t& /*salt*/, unsigned int /*iterationCount*/) const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithMD5_SecretKeyGenAlgorithm(
        const r_buffer_t& /*password*/, const r_buffer_t& /*salt*/, unsigned int /*iterationCount*/) const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_PBEDESWithSHA1_SecretKeyGenAlgorithm(
        const r_buffer_t& /*password*/, const r_buffer_t& /*salt*/, unsigned int /*iterationCount*/) const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(
        const r_buffer_t& /*virtualPassword*/, const r_buffer_t& /*salt*/, unsigned int /*iterationCount*/) const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(
        unsigned int /*keySizeInBits*/, const r_buffer_t& /*virtualPassword*/, const r_buffer_t& /*salt*/,
        unsigned int /*iterationCount*/) const { return nullptr; }
    virtual TRVKRYSecretKeyGenAlgorithm* make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(
        unsigned int /*keySizeInBits*/, const r_buffer_t& /*virtualPassword*/, const r_buffer_t& /*salt*/,
        unsigned int /*iterationCount*/) const { return nullptr; }

    // 15 to 20: digests, then the same hashes keyed (HMAC).
    virtual TRVKRYDigestAlgorithm* make_MD2_DigestAlgorithm() const { return nullptr; }
    virtual TRVKRYDigestAlgorithm* make_MD5_DigestAlgorithm() const { return nullptr; }
    virtual TRVKRYDigestAlgorithm* make_SHA1_DigestAlgorithm() const { return nullptr; }
    virtual TRVKRYDigestAlgorithm* make_MD2_KeyedDigestAlgorithm(const r_buffer_t& /*key*/) const { return nullptr; }
    virtual TRVKRYDigestAlgorithm* make_MD5_KeyedDigestAlgorithm(const r_buffer_t& /*key*/) const { return nullptr; }
    virtual TRVKRYDigestAlgorithm* make_SHA1_KeyedDigestAlgorithm(const r_buffer_t& /*key*/) const { return nullptr; }

    // 21 to 28: PKCS #1 RSA and DSA signatures, then their verification.
    virtual TRVKRYSignatureAlgorithm* make_MD2WithRSA_SignatureAlgorithm(const TRVKRYKey& /*privateKey*/) const { return nullptr; }
    virtual TRVKRYSignatureAlgorithm* make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& /*privateKey*/) const { return nullptr; }
    virtual TRVKRYSignatureAlgorithm* make_SHA1WithRSA_SignatureAlgorithm(const TRVKRYKey& /*privateKey*/) const { return nullptr; }
    virtual TRVKRYSignatureAlgorithm* make_SHA1WithDSA_SignatureAlgorithm(const TRVKRYKey& /*privateKey*/) const { return nullptr; }
    virtual TRVKRYVerificationAlgorithm* make_MD2WithRSA_VerificationAlgorithm(const TRVKRYKey& /*publicKey*/) const { return nullptr; }
    virtual TRVKRYVerificationAlgorithm* make_MD5WithRSA_VerificationAlgorithm(const TRVKRYKey& /*publicKey*/) const { return nullptr; }
    virtual TRVKRYVerificationAlgorithm* make_SHA1WithRSA_VerificationAlgorithm(const TRVKRYKey& /*publicKey*/) const { return nullptr; }
    virtual TRVKRYVerificationAlgorithm* make_SHA1WithDSA_VerificationAlgorithm(const TRVKRYKey& /*publicKey*/) const { return nullptr; }

    // 29 to 34: encryption.  CBC ciphers take an 8-byte vector; a nonzero
    // padding switch selects PKCS #5 padding, 0 needs whole 8-byte blocks.
    virtual TRVKRYEncryptionAlgorithm* make_RSAPKCS_EncryptionAlgorithm(const TRVKRYKey& /*key*/) const { return nullptr; }
    virtual TRVKRYEncryptionAlgorithm* make_DESCBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/) const { return nullptr; }
    virtual TRVKRYEncryptionAlgorithm* make_DES2KEYEDECBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/) const { return nullptr; }
    virtual TRVKRYEncryptionAlgorithm* make_DES3KEYEDECBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/) const { return nullptr; }
    virtual TRVKRYEncryptionAlgorithm* make_RC2CBCIV8_EncryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/) const { return nullptr; }
    virtual TRVKRYEncryptionAlgorithm* make_RC4_EncryptionAlgorithm(const TRVKRYKey& /*key*/) const { return nullptr; }

    // 35 to 40: decryption; the key recovery block may be null.
    virtual TRVKRYDecryptionAlgorithm* make_RSAPKCS_DecryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t* /*keyRecoveryBlock*/) const { return nullptr; }
    virtual TRVKRYDecryptionAlgorithm* make_DESCBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/,
        const r_buffer_t* /*keyRecoveryBlock*/) const { return nullptr; }
    virtual TRVKRYDecryptionAlgorithm* make_DES2KEYEDECBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/,
        const r_buffer_t* /*keyRecoveryBlock*/) const { return nullptr; }
    virtual TRVKRYDecryptionAlgorithm* make_DES3KEYEDECBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/,
        const r_buffer_t* /*keyRecoveryBlock*/) const { return nullptr; }
    virtual TRVKRYDecryptionAlgorithm* make_RC2CBCIV8_DecryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t& /*initVector*/, int /*padding*/,
        const r_buffer_t* /*keyRecoveryBlock*/) const { return nullptr; }
    virtual TRVKRYDecryptionAlgorithm* make_RC4_DecryptionAlgorithm(
        const TRVKRYKey& /*key*/, const r_buffer_t* /*keyRecoveryBlock*/) const { return nullptr; }

    // 41 and 42: Base64.
    virtual TRVKRYEncodeAlgorithm* make_BASE64_EncodeAlgorithm() const { return nullptr; }
    virtual TRVKRYDecodeAlgorithm* make_BASE64_DecodeAlgorithm() const { return nullptr; }

    TRV_DECLARE_ROOT_IDENTITY();

protected:
    // Concrete factories copy themselves in duplicate.
    TRVKRYAlgorithmFactory(const TRVKRYAlgorithmFactory&) = default;
    TRVKRYAlgorithmFactory& operator=(const TRVKRYAlgorithmFactory&) = default;
};

#endif
