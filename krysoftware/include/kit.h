// The crypto kit behind BSAFEUtility: opaque algorithm and key objects, each
// set to one algorithm or key by an information type, driven through init,
// update and final calls that return a status (0 = success).  It stands on
// libcrypto in a private library context; nothing here throws.
#ifndef KRYSOFTWARE_KIT_H
#define KRYSOFTWARE_KIT_H

#include <cstddef>

namespace kit {

enum Status : int {
    STATUS_OK = 0,
    STATUS_ALLOC = 0x0201,
    STATUS_ALGORITHM_ALREADY_SET,
    STATUS_ALGORITHM_NOT_SET,
    STATUS_ALGORITHM_INFO,
    STATUS_WRONG_ALGORITHM_INFO,
    STATUS_NOT_INITIALIZED,
    STATUS_METHOD_NOT_IN_CHOOSER,
    STATUS_KEY_ALREADY_SET,
    STATUS_KEY_NOT_SET,
    STATUS_KEY_INFO,
    STATUS_WRONG_KEY_INFO,
    STATUS_WRONG_KEY,
    STATUS_WEAK_KEY,
    STATUS_OUTPUT_LEN,
    STATUS_INPUT_LEN,
    STATUS_INPUT_DATA,
    STATUS_ENGINE,
    STATUS_SIGNATURE,
    STATUS_NULL_ARGUMENT,
};

// Algorithm information types.  Each names one algorithm and the shape of
// the information passed with it (see the structures below).
enum class AI {
    MD2,                  // none
    MD5,                  // none
    SHA1,                 // none
    MD2WithRSAEncryption, // none
    MD5WithRSAEncryption, // none
    SHA1WithRSAEncryption,// none
    DSAWithSHA1,          // none
    PKCS_RSAPublic,       // none: block type 2 out, block type 1 in
    PKCS_RSAPrivate,      // none: block type 1 out, block type 2 in
    DES_CBC_IV8,          // const unsigned char[8]
    DES_CBCPadIV8,        // const unsigned char[8]
    DES_EDE3_CBC_IV8,     // const unsigned char[8]
    DES_EDE3_CBCPadIV8,   // const unsigned char[8]
    RC2_CBC,              // const RC2CBCParams
    RC2_CBCPad,           // const RC2CBCParams
    RC4,                  // none
    RFC1113Recode,        // none
    RSAKeyGen,            // const RSAKeyGenParams
    DSAParamGen,          // const DSAParamGenParams
    DSAKeyGen,            // set by parameter generation only
    MD5Random,            // none
};

// Key information types.
enum class KI {
    RSAPublicBER,      // Item: DER SubjectPublicKeyInfo
    RSAPublic,         // RSAPublicComponents (read only)
    PKCS_RSAPrivateBER,// Item: DER PrivateKeyInfo
    PKCS_RSAPrivate,   // RSAPrivateComponents (read only)
    DSAPublicBER,      // Item: DER SubjectPublicKeyInfo
    DSAPublic,         // DSAPublicComponents (read only)
    DSAPrivateBER,     // Item: DER PrivateKeyInfo
    DSAPrivate,        // DSAPrivateComponents (read only)
    DES8,              // const unsigned char[8]; odd parity is set
    DES8Strong,        // as DES8, weak and semi-weak keys refused
    DES24Strong,       // const unsigned char[24]; each part as DES8Strong
    Item,              // Item: raw key bytes
};

// Implementation methods a chooser may offer.
enum class Method {
    END = 0,
    MD2,
    MD5,
    SHA1,
    RSA_PUBLIC_ENCRYPT,
    RSA_PUBLIC_DECRYPT,
    RSA_PRIVATE_ENCRYPT,
    RSA_PRIVATE_DECRYPT,
    DES_CBC_ENCRYPT,
    DES_CBC_DECRYPT,
    DES_EDE3_CBC_ENCRYPT,
    DES_EDE3_CBC_DECRYPT,
    RC2_CBC_ENCRYPT,
    RC2_CBC_DECRYPT,
    RC4_ENCRYPT,
    RC4_DECRYPT,
    RSA_KEY_GEN,
    DSA_PARAM_GEN,
    DSA_KEY_GEN,
    DSA_SIGN,
    DSA_VERIFY,
    MD5_RANDOM,
};

// A null-terminated (Method::END) list of permitted methods.
using Chooser = const Method*;

struct Item {
    unsigned char* data;
    unsigned int len;
};

struct RC2CBCParams {
    unsigned int effectiveKeyBits;
    const unsigned char* iv;
};

struct RSAKeyGenParams {
    unsigned int modulusBits;
    Item publicExponent;
};

struct DSAParamGenParams {
    unsigned int primeBits;
};

struct DSAParams {
    Item prime;
    Item subPrime;
    Item base;
};

struct RSAPublicComponents {
    Item modulus;
    Item exponent;
};

struct RSAPrivateComponents {
    Item modulus;
    Item publicExponent;
    Item privateExponent;
    Item prime[2];
    Item primeExponent[2];
    Item coefficient;
};

struct DSAPublicComponents {
    Item y;
    DSAParams params;
};

struct DSAPrivateComponents {
    Item x;
    DSAParams params;
};

class AlgorithmObject;
class KeyObject;

int createAlgorithmObject(AlgorithmObject** object);
void destroyAlgorithmObject(AlgorithmObject** object);
int setAlgorithmInfo(AlgorithmObject* object, AI type, const void* info);
// The information stays owned by the object and valid until it changes.
int getAlgorithmInfo(const void** info, AlgorithmObject* object, AI type);

int createKeyObject(KeyObject** object);
void destroyKeyObject(KeyObject** object);
int setKeyInfo(KeyObject* object, KI type, const void* info);
int getKeyInfo(const void** info, KeyObject* object, KI type);
// An RSA key's modulus length in bytes, without exporting its components.
int getRSAModulusLength(KeyObject* object, unsigned int* length);

int digestInit(AlgorithmObject* digester, KeyObject* key, Chooser chooser);
int digestUpdate(AlgorithmObject* digester, const unsigned char* data, unsigned int len);
int digestFinal(AlgorithmObject* digester, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut);

int generateInit(AlgorithmObject* generator, Chooser chooser);
int generateKeypair(AlgorithmObject* generator, KeyObject* publicKey, KeyObject* privateKey,
                    AlgorithmObject* random);
int generateParameters(AlgorithmObject* generator, AlgorithmObject* result,
                       AlgorithmObject* random);

int randomInit(AlgorithmObject* random, Chooser chooser);
int randomUpdate(AlgorithmObject* random, const unsigned char* seed, unsigned int len);
int generateRandomBytes(AlgorithmObject* random, unsigned char* out, unsigned int len);

int encryptInit(AlgorithmObject* cipher, KeyObject* key, Chooser chooser);
int encryptUpdate(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                  unsigned int maxOut, const unsigned char* in, unsigned int inLen,
                  AlgorithmObject* random);
int encryptFinal(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, AlgorithmObject* random);
int decryptInit(AlgorithmObject* cipher, KeyObject* key, Chooser chooser);
int decryptUpdate(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                  unsigned int maxOut, const unsigned char* in, unsigned int inLen,
                  AlgorithmObject* random);
int decryptFinal(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, AlgorithmObject* random);

int signInit(AlgorithmObject* signer, KeyObject* key, Chooser chooser);
int signUpdate(AlgorithmObject* signer, const unsigned char* data, unsigned int len);
int signFinal(AlgorithmObject* signer, unsigned char* signature, unsigned int* signatureLen,
              unsigned int maxSignature, AlgorithmObject* random);
int verifyInit(AlgorithmObject* verifier, KeyObject* key, Chooser chooser);
int verifyUpdate(AlgorithmObject* verifier, const unsigned char* data, unsigned int len);
int verifyFinal(AlgorithmObject* verifier, const unsigned char* signature,
                unsigned int signatureLen, AlgorithmObject* random);

int encodeInit(AlgorithmObject* encoder);
int encodeUpdate(AlgorithmObject* encoder, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, const unsigned char* in, unsigned int inLen);
int encodeFinal(AlgorithmObject* encoder, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut);
int decodeInit(AlgorithmObject* decoder);
int decodeUpdate(AlgorithmObject* decoder, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, const unsigned char* in, unsigned int inLen);
int decodeFinal(AlgorithmObject* decoder, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut);

} // namespace kit

#endif
