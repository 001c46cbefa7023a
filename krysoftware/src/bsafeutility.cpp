/*
 * Puts a uniform face on the kit's calls: a wrapper opens a trace scope, makes one kit call and
 * turns a bad status into a TRVKRYException that carries an error code for the kind of work, the
 * kit function's name and the status itself. The destroy calls and verifyFinal are the exceptions
 * and do not throw on a status. The method tables become the public choosers that callers pass to
 * the init steps. Work on an object runs in the kit's order of create, set info, init, updates and
 * final, and the wrappers keep no state between calls.
 */
#include "bsafeutility.h"

#include "trvkryexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/bsafeutility";

using kit::Method;

// Each table ends with Method::END, which marks its length; a method added after it would not be
// seen.
const Method RANDOM_METHODS[] = {Method::MD5_RANDOM, Method::END};
const Method DIGEST_METHODS[] = {Method::MD2, Method::MD5, Method::SHA1, Method::END};
// Both RSA directions are listed, so one chooser serves public and private keys; the object's own
// algorithm info settles which method is used.
const Method ENCRYPTION_METHODS[] = {Method::RSA_PUBLIC_ENCRYPT, Method::RSA_PRIVATE_ENCRYPT,
                                     Method::DES_CBC_ENCRYPT,    Method::DES_EDE3_CBC_ENCRYPT,
                                     Method::RC2_CBC_ENCRYPT,    Method::RC4_ENCRYPT,
                                     Method::END};
const Method DECRYPTION_METHODS[] = {Method::RSA_PUBLIC_DECRYPT, Method::RSA_PRIVATE_DECRYPT,
                                     Method::DES_CBC_DECRYPT,    Method::DES_EDE3_CBC_DECRYPT,
                                     Method::RC2_CBC_DECRYPT,    Method::RC4_DECRYPT,
                                     Method::END};
const Method KEYGEN_METHODS[] = {Method::RSA_KEY_GEN, Method::DSA_PARAM_GEN, Method::DSA_KEY_GEN,
                                 Method::END};
// Signing is a digest followed by a private-key operation, so the table needs the methods for both
// halves. RSA signs by private encryption, and verification mirrors it with public decryption.
const Method SIGNATURE_METHODS[] = {Method::MD2, Method::MD5, Method::SHA1,
                                    Method::RSA_PRIVATE_ENCRYPT, Method::DSA_SIGN, Method::END};
const Method VERIFICATION_METHODS[] = {Method::MD2, Method::MD5, Method::SHA1,
                                       Method::RSA_PUBLIC_DECRYPT, Method::DSA_VERIFY, Method::END};

// Raises the table's exception for a failed kit call.
void check(int status, int line, int code, const char* function)
{
    // The kit's status goes into the exception next to the toolkit's code, so the exact cause is
    // kept even though many failures share one code.
    if (status != kit::STATUS_OK)
        throw TRVKRYException(SOURCE, line, code, function, status);
}

} // namespace

// The macro puts kit:: in front of the call. Without it the name would find the BSAFEUtility
// member of the same name, and the wrapper would call itself. It has to be a macro so that
// __LINE__ is the line of the wrapper that failed.
#define KIT_CHECK(call, code, name) check(kit::call, __LINE__, code, name)
// Declares a local object that lives until the wrapper returns or throws, so it belongs first in
// the body, and only once in a block.
#define KIT_SCOPE(function) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, function)

// The tables have static storage, so a chooser stays usable for as long as the program runs and
// nobody has to free it.
const kit::Chooser BSAFEUtility::RANDOM_CHOOSER = RANDOM_METHODS;
const kit::Chooser BSAFEUtility::DIGEST_CHOOSER = DIGEST_METHODS;
const kit::Chooser BSAFEUtility::ENCRYPTION_CHOOSER = ENCRYPTION_METHODS;
const kit::Chooser BSAFEUtility::DECRYPTION_CHOOSER = DECRYPTION_METHODS;
const kit::Chooser BSAFEUtility::KEYGEN_CHOOSER = KEYGEN_METHODS;
const kit::Chooser BSAFEUtility::SIGNATURE_CHOOSER = SIGNATURE_METHODS;
const kit::Chooser BSAFEUtility::VERIFICATION_CHOOSER = VERIFICATION_METHODS;

// The new object is handed back through the pointer, and the caller must later pass it to
// destroyAlgorithmObject.
void BSAFEUtility::createAlgorithmObject(kit::AlgorithmObject** object)
{
    KIT_SCOPE("createAlgorithmObject");
    KIT_CHECK(createAlgorithmObject(object), TRVKRY_ERR_ALGORITHM_INIT_FAILED,
              "B_CreateAlgorithmObject");
}

// No status is checked, so cleanup cannot replace an error already on its way with one of its own.
void BSAFEUtility::destroyAlgorithmObject(kit::AlgorithmObject** object)
{
    KIT_SCOPE("destroyAlgorithmObject");
    kit::destroyAlgorithmObject(object);
}

// The info pointer is untyped: its layout must be the one that type calls for, and the compiler
// cannot check the match.
void BSAFEUtility::setAlgorithmInfo(kit::AlgorithmObject* object, kit::AI type, const void* info)
{
    KIT_SCOPE("setAlgorithmInfo");
    KIT_CHECK(setAlgorithmInfo(object, type, info), TRVKRY_ERR_ALGORITHM_INIT_FAILED,
              "B_SetAlgorithmInfo");
}

// Reports an invalid algorithm rather than a failed init, because here the object already exists
// and only lacks the information asked for.
void BSAFEUtility::getAlgorithmInfo(const void** info, kit::AlgorithmObject* object, kit::AI type)
{
    KIT_SCOPE("getAlgorithmInfo");
    KIT_CHECK(getAlgorithmInfo(info, object, type), TRVKRY_ERR_INVALID_ALGORITHM,
              "B_GetAlgorithmInfo");
}

void BSAFEUtility::createKeyObject(kit::KeyObject** object)
{
    KIT_SCOPE("createKeyObject");
    KIT_CHECK(createKeyObject(object), TRVKRY_ERR_KEY_INIT_FAILED, "B_CreateKeyObject");
}

void BSAFEUtility::destroyKeyObject(kit::KeyObject** object)
{
    KIT_SCOPE("destroyKeyObject");
    kit::destroyKeyObject(object);
}

// As with algorithm info, type decides how the kit reads the untyped pointer, so the two must be
// changed together.
void BSAFEUtility::setKeyInfo(kit::KeyObject* object, kit::KI type, const void* info)
{
    KIT_SCOPE("setKeyInfo");
    KIT_CHECK(setKeyInfo(object, type, info), TRVKRY_ERR_KEY_INIT_FAILED, "B_SetKeyInfo");
}

// Fails with the invalid-key code when the key cannot be given in the form asked for, which makes
// it a test of the key's kind as well as a read.
void BSAFEUtility::getKeyInfo(const void** info, kit::KeyObject* object, kit::KI type)
{
    KIT_SCOPE("getKeyInfo");
    KIT_CHECK(getKeyInfo(info, object, type), TRVKRY_ERR_INVALID_KEY, "B_GetKeyInfo");
}

// A failure throws before the return, so the starting 0 is never handed out as a length. The error
// names B_GetKeyInfo, as getKeyInfo does; the line number tells the two apart.
unsigned BSAFEUtility::getRSAModulusLength(kit::KeyObject* object)
{
    KIT_SCOPE("getRSAModulusLength");
    unsigned length = 0;
    KIT_CHECK(getRSAModulusLength(object, &length), TRVKRY_ERR_INVALID_KEY, "B_GetKeyInfo");
    return length;
}

// The digest calls take a key so that they have the same shape as the other init steps; MD2, MD5
// and SHA-1 themselves use none.
void BSAFEUtility::digestInit(kit::AlgorithmObject* digester, kit::KeyObject* key,
                              kit::Chooser chooser)
{
    KIT_SCOPE("digestInit");
    KIT_CHECK(digestInit(digester, key, chooser), TRVKRY_ERR_DIGEST_FAILED, "B_DigestInit");
}

void BSAFEUtility::digestUpdate(kit::AlgorithmObject* digester, const unsigned char* data,
                                unsigned len)
{
    KIT_SCOPE("digestUpdate");
    KIT_CHECK(digestUpdate(digester, data, len), TRVKRY_ERR_DIGEST_FAILED, "B_DigestUpdate");
}

// maxOut is the room at out and outLen receives the bytes written: 16 for MD2 and MD5, 20 for
// SHA-1.
void BSAFEUtility::digestFinal(kit::AlgorithmObject* digester, unsigned char* out, unsigned* outLen,
                               unsigned maxOut)
{
    KIT_SCOPE("digestFinal");
    KIT_CHECK(digestFinal(digester, out, outLen, maxOut), TRVKRY_ERR_DIGEST_FAILED,
              "B_DigestFinal");
}

// One init serves both kinds of generation; the info set on the object decides whether parameters
// or a key pair come next.
void BSAFEUtility::generateInit(kit::AlgorithmObject* generator, kit::Chooser chooser)
{
    KIT_SCOPE("generateInit");
    KIT_CHECK(generateInit(generator, chooser), TRVKRY_ERR_PUBLICKEYGEN_FAILED, "B_GenerateInit");
}

// Both key objects must have been created beforehand, since they are passed as plain pointers to
// be filled.
void BSAFEUtility::generateKeypair(kit::AlgorithmObject* generator, kit::KeyObject* publicKey,
                                   kit::KeyObject* privateKey, kit::AlgorithmObject* random)
{
    KIT_SCOPE("generateKeypair");
    KIT_CHECK(generateKeypair(generator, publicKey, privateKey, random),
              TRVKRY_ERR_PUBLICKEYGEN_FAILED, "B_GenerateKeypair");
}

// DSA needs its p, q and g before a key pair can be made. They arrive in result, a second
// algorithm object, which can then be set up for the key pair step.
void BSAFEUtility::generateParameters(kit::AlgorithmObject* generator, kit::AlgorithmObject* result,
                                      kit::AlgorithmObject* random)
{
    KIT_SCOPE("generateParameters");
    KIT_CHECK(generateParameters(generator, result, random), TRVKRY_ERR_PUBLICKEYGEN_FAILED,
              "B_GenerateParameters");
}

void BSAFEUtility::randomInit(kit::AlgorithmObject* random, kit::Chooser chooser)
{
    KIT_SCOPE("randomInit");
    KIT_CHECK(randomInit(random, chooser), TRVKRY_ERR_RANDOMDATAGEN_FAILED, "B_RandomInit");
}

// Seed goes in after randomInit and before bytes are drawn; the output of the kit's MD5 generator
// depends on nothing but its seed.
void BSAFEUtility::randomUpdate(kit::AlgorithmObject* random, const unsigned char* seed, unsigned len)
{
    KIT_SCOPE("randomUpdate");
    KIT_CHECK(randomUpdate(random, seed, len), TRVKRY_ERR_RANDOMDATAGEN_FAILED, "B_RandomUpdate");
}

void BSAFEUtility::generateRandomBytes(kit::AlgorithmObject* random, unsigned char* out,
                                       unsigned len)
{
    KIT_SCOPE("generateRandomBytes");
    KIT_CHECK(generateRandomBytes(random, out, len), TRVKRY_ERR_RANDOMDATAGEN_FAILED,
              "B_GenerateRandomBytes");
}

// The key must fit the algorithm set on the cipher object, and the chooser must list a method for
// it.
void BSAFEUtility::encryptInit(kit::AlgorithmObject* cipher, kit::KeyObject* key,
                               kit::Chooser chooser)
{
    KIT_SCOPE("encryptInit");
    KIT_CHECK(encryptInit(cipher, key, chooser), TRVKRY_ERR_ENCRYPTION_FAILED, "B_EncryptInit");
}

// The output can be longer than this step's input, because a block cipher holds back part of a
// block: 5 bytes held and 11 more give 16 out. Size maxOut for the input plus a block, not for the
// input alone.
void BSAFEUtility::encryptUpdate(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                                 unsigned maxOut, const unsigned char* in, unsigned inLen,
                                 kit::AlgorithmObject* random)
{
    KIT_SCOPE("encryptUpdate");
    KIT_CHECK(encryptUpdate(cipher, out, outLen, maxOut, in, inLen, random),
              TRVKRY_ERR_ENCRYPTION_FAILED, "B_EncryptUpdate");
}

// Writes what is still held, with any padding. The random object matters to RSA, whose padding
// draws on it; symmetric ciphers can do without one.
void BSAFEUtility::encryptFinal(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                                unsigned maxOut, kit::AlgorithmObject* random)
{
    KIT_SCOPE("encryptFinal");
    KIT_CHECK(encryptFinal(cipher, out, outLen, maxOut, random), TRVKRY_ERR_ENCRYPTION_FAILED,
              "B_EncryptFinal");
}

// Needs DECRYPTION_CHOOSER, since the encryption table lists none of the decrypting methods.
void BSAFEUtility::decryptInit(kit::AlgorithmObject* cipher, kit::KeyObject* key,
                               kit::Chooser chooser)
{
    KIT_SCOPE("decryptInit");
    KIT_CHECK(decryptInit(cipher, key, chooser), TRVKRY_ERR_DECRYPTION_FAILED, "B_DecryptInit");
}

void BSAFEUtility::decryptUpdate(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                                 unsigned maxOut, const unsigned char* in, unsigned inLen,
                                 kit::AlgorithmObject* random)
{
    KIT_SCOPE("decryptUpdate");
    KIT_CHECK(decryptUpdate(cipher, out, outLen, maxOut, in, inLen, random),
              TRVKRY_ERR_DECRYPTION_FAILED, "B_DecryptUpdate");
}

// With padded CBC a wrong key or damaged data usually shows only here, when the padding does not
// fit, so plaintext from earlier updates is not yet confirmed when this throws.
void BSAFEUtility::decryptFinal(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                                unsigned maxOut, kit::AlgorithmObject* random)
{
    KIT_SCOPE("decryptFinal");
    KIT_CHECK(decryptFinal(cipher, out, outLen, maxOut, random), TRVKRY_ERR_DECRYPTION_FAILED,
              "B_DecryptFinal");
}

// Takes the private key; the message itself follows through signUpdate and is digested as it
// comes.
void BSAFEUtility::signInit(kit::AlgorithmObject* signer, kit::KeyObject* key, kit::Chooser chooser)
{
    KIT_SCOPE("signInit");
    KIT_CHECK(signInit(signer, key, chooser), TRVKRY_ERR_SIGNATURE_FAILED, "B_SignInit");
}

void BSAFEUtility::signUpdate(kit::AlgorithmObject* signer, const unsigned char* data, unsigned len)
{
    KIT_SCOPE("signUpdate");
    KIT_CHECK(signUpdate(signer, data, len), TRVKRY_ERR_SIGNATURE_FAILED, "B_SignUpdate");
}

// An RSA signature is as long as the modulus, so maxSignature must allow for that. DSA draws its
// per-signature value from random, while RSA signing needs none.
void BSAFEUtility::signFinal(kit::AlgorithmObject* signer, unsigned char* signature,
                             unsigned* signatureLen, unsigned maxSignature,
                             kit::AlgorithmObject* random)
{
    KIT_SCOPE("signFinal");
    KIT_CHECK(signFinal(signer, signature, signatureLen, maxSignature, random),
              TRVKRY_ERR_SIGNATURE_FAILED, "B_SignFinal");
}

// Takes the public key. A failure here or in verifyUpdate still throws, unlike one in verifyFinal.
void BSAFEUtility::verifyInit(kit::AlgorithmObject* verifier, kit::KeyObject* key,
                              kit::Chooser chooser)
{
    KIT_SCOPE("verifyInit");
    KIT_CHECK(verifyInit(verifier, key, chooser), TRVKRY_ERR_VERIFICATION_FAILED, "B_VerifyInit");
}

void BSAFEUtility::verifyUpdate(kit::AlgorithmObject* verifier, const unsigned char* data,
                                unsigned len)
{
    KIT_SCOPE("verifyUpdate");
    KIT_CHECK(verifyUpdate(verifier, data, len), TRVKRY_ERR_VERIFICATION_FAILED, "B_VerifyUpdate");
}

// The status is compared directly and not through KIT_CHECK, so a signature that does not match
// and a kit call that fails for another reason both come back as false.
bool BSAFEUtility::verifyFinal(kit::AlgorithmObject* verifier, const unsigned char* signature,
                               unsigned signatureLen, kit::AlgorithmObject* random)
{
    KIT_SCOPE("verifyFinal");
    return kit::verifyFinal(verifier, signature, signatureLen, random) == kit::STATUS_OK;
}

void BSAFEUtility::encodeInit(kit::AlgorithmObject* encoder)
{
    KIT_SCOPE("encodeInit");
    KIT_CHECK(encodeInit(encoder), TRVKRY_ERR_ENCODE_FAILED, "B_EncodeInit");
}

// Three bytes become four characters, and up to two bytes may be waiting from before: with 2 held,
// a single new byte already yields 4 characters.
void BSAFEUtility::encodeUpdate(kit::AlgorithmObject* encoder, unsigned char* out, unsigned* outLen,
                                unsigned maxOut, const unsigned char* in, unsigned inLen)
{
    KIT_SCOPE("encodeUpdate");
    KIT_CHECK(encodeUpdate(encoder, out, outLen, maxOut, in, inLen), TRVKRY_ERR_ENCODE_FAILED,
              "B_EncodeUpdate");
}

// Writes at most one more group, the padded one for the one or two bytes left over, so 4
// characters of room are enough.
void BSAFEUtility::encodeFinal(kit::AlgorithmObject* encoder, unsigned char* out, unsigned* outLen,
                               unsigned maxOut)
{
    KIT_SCOPE("encodeFinal");
    KIT_CHECK(encodeFinal(encoder, out, outLen, maxOut), TRVKRY_ERR_ENCODE_FAILED, "B_EncodeFinal");
}

void BSAFEUtility::decodeInit(kit::AlgorithmObject* decoder)
{
    KIT_SCOPE("decodeInit");
    KIT_CHECK(decodeInit(decoder), TRVKRY_ERR_DECODE_FAILED, "B_DecodeInit");
}

// Text outside the alphabet raises the decode error here, in the update that meets it, and not at
// the end.
void BSAFEUtility::decodeUpdate(kit::AlgorithmObject* decoder, unsigned char* out, unsigned* outLen,
                                unsigned maxOut, const unsigned char* in, unsigned inLen)
{
    KIT_SCOPE("decodeUpdate");
    KIT_CHECK(decodeUpdate(decoder, out, outLen, maxOut, in, inLen), TRVKRY_ERR_DECODE_FAILED,
              "B_DecodeUpdate");
}

// Must be called even when the updates gave output: the decoder holds back its latest group, and
// text that stops inside a group is refused only at this step.
void BSAFEUtility::decodeFinal(kit::AlgorithmObject* decoder, unsigned char* out, unsigned* outLen,
                               unsigned maxOut)
{
    KIT_SCOPE("decodeFinal");
    KIT_CHECK(decodeFinal(decoder, out, outLen, maxOut), TRVKRY_ERR_DECODE_FAILED, "B_DecodeFinal");
}
