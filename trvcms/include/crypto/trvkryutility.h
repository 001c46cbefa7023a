/*
 * TRVKRYUtility: the crypto toolbox.  Each operation of the algorithm-object
 * family asks an algorithm factory for a new algorithm object, uses its
 * single-shot operation once and deletes it; a factory that answers null
 * makes the operation raise TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED (572006).
 * A null factory stands for getDefaultAlgorithmFactory.  Failures of the
 * algorithm objects pass unchanged; a signature that does not verify is no
 * failure (the verify operations answer false).
 *
 * Around the family: passwords as sensitive buffers, keys moved between the
 * ASN.1 key structures and TRVKRYKey, key sizes read from DER, signatures
 * over data and certificates, and password-based protection of PKCS #8
 * private keys.
 *
 * The class holds no state; any number of threads may call it at once as
 * long as the factory they pass allows it.
 */
#ifndef TRVKRYUTILITY_H
#define TRVKRYUTILITY_H

#include "trvasnoid.h"
#include "trvbuffer.h"
#include "trvkryalgorithmfactory.h"
#include "trvkrykey.h"
#include "trvkrykeypair.h"

class AlgorithmIdentifier;
class asn_bitstring;
class asn_integer;
class EncryptedPrivateKeyInfo;
class PrivateKeyInfo;
class SubjectPublicKeyInfo;
class x509_certificate;

class TRV_EXPORT TRVKRYUtility
{
public:
    TRVKRYUtility();
    ~TRVKRYUtility();

    // The software provider's shared factory; it belongs to the provider and
    // stays valid while the provider library is loaded.
    static TRVKRYAlgorithmFactory* getDefaultAlgorithmFactory();

    // Random data; a seed is fed to the generator before the bytes are drawn.
    static TRVBuffer generateRandomData(unsigned int length, const r_buffer_t* seed,
                                        const TRVKRYAlgorithmFactory* factory);

    static TRVKRYKeyPair generateKeyPair_RSA(unsigned int modulusBits, const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKeyPair generateKeyPair_DSA(unsigned int primeBits, const TRVKRYAlgorithmFactory* factory);

    // Secret keys.  With an IV output the generator's vector is stored there
    // first (for the password-based ones the vector derived with the key).
    static TRVKRYKey generateKey_DES(TRVBuffer* initVector, const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_DES2KEY(TRVBuffer* initVector, const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_DES3KEY(TRVBuffer* initVector, const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_RC2(unsigned int keySizeInBits, TRVBuffer* initVector,
                                     const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_RC4(unsigned int keySizeInBits, const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_PBEDESWithMD2(const r_buffer_t& password, const r_buffer_t& salt,
                                               unsigned int iterationCount, TRVBuffer* initVector,
                                               const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_PBEDESWithMD5(const r_buffer_t& password, const r_buffer_t& salt,
                                               unsigned int iterationCount, TRVBuffer* initVector,
                                               const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_PBEDESWithSHA1(const r_buffer_t& password, const r_buffer_t& salt,
                                                unsigned int iterationCount, TRVBuffer* initVector,
                                                const TRVKRYAlgorithmFactory* factory);
    // The password goes to the provider unchanged (its "virtual password").
    static TRVKRYKey generateKey_PFXDES3KEYWithSHA1(const r_buffer_t& password, const r_buffer_t& salt,
                                                    unsigned int iterationCount, TRVBuffer* initVector,
                                                    const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_PFXRC2WithSHA1(unsigned int keySizeInBits, const r_buffer_t& password,
                                                const r_buffer_t& salt, unsigned int iterationCount,
                                                TRVBuffer* initVector, const TRVKRYAlgorithmFactory* factory);
    static TRVKRYKey generateKey_PFXRC4WithSHA1(unsigned int keySizeInBits, const r_buffer_t& password,
                                                const r_buffer_t& salt, unsigned int iterationCount,
                                                const TRVKRYAlgorithmFactory* factory);

    // Digests, and with a key first the keyed digests (HMAC).
    static TRVBuffer digestData_MD2(const r_buffer_t& data, const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer digestData_MD5(const r_buffer_t& data, const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer digestData_SHA1(const r_buffer_t& data, const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer digestData_MD2(const r_buffer_t& key, const r_buffer_t& data,
                                    const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer digestData_MD5(const r_buffer_t& key, const r_buffer_t& data,
                                    const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer digestData_SHA1(const r_buffer_t& key, const r_buffer_t& data,
                                     const TRVKRYAlgorithmFactory* factory);

    static TRVBuffer signData_MD2WithRSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                         const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer signData_MD5WithRSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                         const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer signData_SHA1WithRSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                          const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer signData_SHA1WithDSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                          const TRVKRYAlgorithmFactory* factory);
    static bool verifyData_MD2WithRSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                      const r_buffer_t& signature, const TRVKRYAlgorithmFactory* factory);
    static bool verifyData_MD5WithRSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                      const r_buffer_t& signature, const TRVKRYAlgorithmFactory* factory);
    static bool verifyData_SHA1WithRSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                       const r_buffer_t& signature, const TRVKRYAlgorithmFactory* factory);
    static bool verifyData_SHA1WithDSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                       const r_buffer_t& signature, const TRVKRYAlgorithmFactory* factory);

    // With a key-recovery output, the algorithm's block (when it has one)
    // is stored there before the data is encrypted.
    static TRVBuffer encryptData_RSAPKCS(const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                         const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer encryptData_DESCBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                           const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                           const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer encryptData_DES2KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                                  const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                                  const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer encryptData_DES3KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                                  const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                                  const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer encryptData_RC2CBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                           const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                           const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer encryptData_RC4(const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                     const TRVKRYAlgorithmFactory* factory);

    static TRVBuffer decryptData_RSAPKCS(const TRVKRYKey& key, const r_buffer_t& data,
                                         const r_buffer_t* keyRecoveryBlock, const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer decryptData_DESCBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                           const r_buffer_t& data, const r_buffer_t* keyRecoveryBlock,
                                           const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer decryptData_DES2KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                                  const r_buffer_t& data, const r_buffer_t* keyRecoveryBlock,
                                                  const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer decryptData_DES3KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                                  const r_buffer_t& data, const r_buffer_t* keyRecoveryBlock,
                                                  const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer decryptData_RC2CBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                           const r_buffer_t& data, const r_buffer_t* keyRecoveryBlock,
                                           const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer decryptData_RC4(const TRVKRYKey& key, const r_buffer_t& data,
                                     const r_buffer_t* keyRecoveryBlock, const TRVKRYAlgorithmFactory* factory);

    static TRVBuffer encodeData_BASE64(const r_buffer_t& data, const TRVKRYAlgorithmFactory* factory);
    static TRVBuffer decodeData_BASE64(const r_buffer_t& data, const TRVKRYAlgorithmFactory* factory);

    // Sensitive buffers; the password must not be null.  The virtual password
    // is the prefix, then each character as a two-byte unit with a zero high
    // byte, then two zero bytes (the PKCS #12 password form).
    static TRVBuffer getPasswordAsBuffer(const char* password);
    static TRVBuffer getVirtualPassword(const char* password, const r_buffer_t& prefix);

    // Keys between the ASN.1 structures and TRVKRYKey.  To a TRVKRYKey: RSA
    // (1.2.840.113549.1.1.1) or DSA (1.3.14.3.2.12) only, the blob is the DER
    // of the whole structure.  From a TRVKRYKey: the type, then the format
    // must fit; the blob is decoded into the structure.
    static TRVKRYKey convertPublicKey(const SubjectPublicKeyInfo& asnKey);
    static void convertPublicKey(const TRVKRYKey& key, SubjectPublicKeyInfo& asnKey);
    static TRVKRYKey convertPrivateKey(const PrivateKeyInfo& asnKey);
    static void convertPrivateKey(const TRVKRYKey& key, PrivateKeyInfo& asnKey);

    // Sizes in bits.  RSA moduli and DSA primes count whole bytes without the
    // leading zero bytes, less 4 when the top byte is below 0x10: the bit
    // length rounded up to a multiple of 4.  A secret key in the clear counts
    // 8 bits a byte.
    static unsigned int getKeySizeInBits(const TRVKRYKey& key);
    static unsigned int getModulusBits_RSA(const SubjectPublicKeyInfo& asnKey);
    static unsigned int getModulusBits_RSA(const PrivateKeyInfo& asnKey);
    static unsigned int getModulusBits_RSA(const asn_integer& modulus);
    static unsigned int getPrimeBits_DSA(const SubjectPublicKeyInfo& asnKey);
    static unsigned int getPrimeBits_DSA(const PrivateKeyInfo& asnKey);

    // The first ceil(bits / 8) bytes of the bit string; and back, with every
    // bit of the bytes used.
    static TRVBuffer convertBitString(const asn_bitstring& bits);
    static void convertBitString(const r_buffer_t& bytes, asn_bitstring& bits);

    // Signatures by the OID of the signature algorithm: MD2, MD5 or SHA-1
    // with RSA, SHA-1 with DSA; any other raises TRVKRY_ERR_INVALID_ALGORITHM.
    static void signData(const PrivateKeyInfo& privateKey, const AlgorithmIdentifier& signatureAlgorithm,
                         const r_buffer_t& data, asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory);
    static bool verifyData(const SubjectPublicKeyInfo& publicKey, const AlgorithmIdentifier& signatureAlgorithm,
                           const r_buffer_t& data, const asn_bitstring& signature,
                           const TRVKRYAlgorithmFactory* factory);
    // A new verification object (the caller's) for the public key under the
    // signature algorithm that verifyData would choose, for one key that
    // checks many signatures: the provider imports it once.  Raises as
    // verifyData does, and 572006 when the factory declines.
    static TRVKRYVerificationAlgorithm* newVerificationAlgorithm(const TRVKRYKey& publicKey,
                                                                 const AlgorithmIdentifier& signatureAlgorithm,
                                                                 const TRVKRYAlgorithmFactory* factory);
    // Never raise: any failure answers false.
    static bool isSignedBy(const x509_certificate& certificate, const x509_certificate& issuer,
                           const TRVKRYAlgorithmFactory* factory);
    static bool isSelfSigned(const x509_certificate& certificate, const TRVKRYAlgorithmFactory* factory);

    // PKCS #8 private-key encryption with one of the eight PBE types
    // (TRVASNOID::PBEWithMD2AndDESCBC to PBEWithSHA1And3DESCBC): a fresh
    // 8-byte salt and 5 iterations.  Decryption takes the type from the OID
    // and the salt and count from the parameters.
    static void getEncryptedPrivateKeyInfo(TRVASNOID::Type pbeType, const PrivateKeyInfo& privateKey,
                                           const r_buffer_t& password, EncryptedPrivateKeyInfo& result,
                                           const TRVKRYAlgorithmFactory* factory);
    static void getPrivateKeyInfo(const EncryptedPrivateKeyInfo& encryptedKey, const r_buffer_t& password,
                                  PrivateKeyInfo& result, const TRVKRYAlgorithmFactory* factory);
};

#endif
