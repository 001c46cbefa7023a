// The software provider's only door to the crypto kit: every kit call goes
// through one of these operations, which turns a non-zero kit status into a
// TRVKRYException whose message is the kit function's name followed by
// "() returned error " and the status.  Algorithm and Key hold kit objects
// by shared reference.
#ifndef KRYSOFTWARE_BSAFEUTILITY_H
#define KRYSOFTWARE_BSAFEUTILITY_H

#include "kit.h"
#include "kithandle.h"

// Drives kit objects through static wrappers, while Algorithm and Key manage their lifetimes. A
// caller builds an Algorithm from an AI type and, where needed, a Key from a KI type, passes their
// obj() pointers to an init call with the family's chooser, feeds data through update and collects
// the result from final. The class keeps no state of its own beyond the constant choosers, so an
// operation's progress lives in its kit object. The traits route the handles' create, set and
// destroy steps through the same wrappers.
class BSAFEUtility {
    struct AlgorithmTraits {
        using Object = kit::AlgorithmObject;
        using InfoType = kit::AI;
        // KitHandle traces this name for copies as well as for new objects, so ctor lines in a
        // trace can outnumber the objects made.
        static constexpr const char* CTOR = "BSAFEUtility::Algorithm::ctor";
        static constexpr const char* DTOR = "BSAFEUtility::Algorithm::dtor";
        static void create(Object** object) { createAlgorithmObject(object); }
        static void destroy(Object** object) { destroyAlgorithmObject(object); }
        // Has to report failure by throwing: KitHandle's constructor releases the new object only
        // in its catch block.
        static void setInfo(Object* object, InfoType type, const void* info)
        {
            setAlgorithmInfo(object, type, info);
        }
    };
    // The key counterpart; because KI and AI are separate enum classes, a key type given to an
    // Algorithm does not compile.
    struct KeyTraits {
        using Object = kit::KeyObject;
        using InfoType = kit::KI;
        static constexpr const char* CTOR = "BSAFEUtility::Key::ctor";
        static constexpr const char* DTOR = "BSAFEUtility::Key::dtor";
        static void create(Object** object) { createKeyObject(object); }
        static void destroy(Object** object) { destroyKeyObject(object); }
        static void setInfo(Object* object, InfoType type, const void* info)
        {
            setKeyInfo(object, type, info);
        }
    };

public:
    using Algorithm = KitHandle<AlgorithmTraits>;
    using Key = KitHandle<KeyTraits>;

    // The fixed lists of implementation methods, one per family.
    static const kit::Chooser RANDOM_CHOOSER;
    static const kit::Chooser DIGEST_CHOOSER;
    static const kit::Chooser ENCRYPTION_CHOOSER;
    // Encryption and decryption need separate lists because Method names each direction on its
    // own, such as RC4_ENCRYPT and RC4_DECRYPT.
    static const kit::Chooser DECRYPTION_CHOOSER;
    static const kit::Chooser KEYGEN_CHOOSER;
    static const kit::Chooser SIGNATURE_CHOOSER;
    static const kit::Chooser VERIFICATION_CHOOSER;

    static void createAlgorithmObject(kit::AlgorithmObject** object);
    // The kit's function returns no status, so there is no error to turn into an exception;
    // KitHandle calls this from its destructor.
    static void destroyAlgorithmObject(kit::AlgorithmObject** object);
    static void setAlgorithmInfo(kit::AlgorithmObject* object, kit::AI type, const void* info);
    // The pointer handed back belongs to the object, so copy what is needed before the object is
    // changed or its last holder goes.
    static void getAlgorithmInfo(const void** info, kit::AlgorithmObject* object, kit::AI type);

    static void createKeyObject(kit::KeyObject** object);
    static void destroyKeyObject(kit::KeyObject** object);
    static void setKeyInfo(kit::KeyObject* object, kit::KI type, const void* info);
    static void getKeyInfo(const void** info, kit::KeyObject* object, kit::KI type);
    // Returns bytes, not bits: a 1024-bit key gives 128.
    static unsigned getRSAModulusLength(kit::KeyObject* object);

    static void digestInit(kit::AlgorithmObject* digester, kit::KeyObject* key, kit::Chooser chooser);
    static void digestUpdate(kit::AlgorithmObject* digester, const unsigned char* data, unsigned len);
    static void digestFinal(kit::AlgorithmObject* digester, unsigned char* out, unsigned* outLen,
                            unsigned maxOut);

    // Comes before either generateKeypair or generateParameters, according to the algorithm set on
    // the generator.
    static void generateInit(kit::AlgorithmObject* generator, kit::Chooser chooser);
    static void generateKeypair(kit::AlgorithmObject* generator, kit::KeyObject* publicKey,
                                kit::KeyObject* privateKey, kit::AlgorithmObject* random);
    // For DSA, result takes on the DSAKeyGen information, which cannot be set directly; it is then
    // the generator for generateInit and generateKeypair.
    static void generateParameters(kit::AlgorithmObject* generator, kit::AlgorithmObject* result,
                                   kit::AlgorithmObject* random);

    static void randomInit(kit::AlgorithmObject* random, kit::Chooser chooser);
    // Seed after randomInit and before drawing bytes.
    static void randomUpdate(kit::AlgorithmObject* random, const unsigned char* seed, unsigned len);
    static void generateRandomBytes(kit::AlgorithmObject* random, unsigned char* out, unsigned len);

    static void encryptInit(kit::AlgorithmObject* cipher, kit::KeyObject* key, kit::Chooser chooser);
    // maxOut is the room at out for this call. The random object matters for PKCS_RSAPublic, whose
    // block type 2 padding contains random bytes.
    static void encryptUpdate(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                              unsigned maxOut, const unsigned char* in, unsigned inLen,
                              kit::AlgorithmObject* random);
    static void encryptFinal(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                             unsigned maxOut, kit::AlgorithmObject* random);
    // Undoing PKCS_RSAPublic encryption takes a cipher set to PKCS_RSAPrivate, which expects block
    // type 2 on input.
    static void decryptInit(kit::AlgorithmObject* cipher, kit::KeyObject* key, kit::Chooser chooser);
    static void decryptUpdate(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                              unsigned maxOut, const unsigned char* in, unsigned inLen,
                              kit::AlgorithmObject* random);
    static void decryptFinal(kit::AlgorithmObject* cipher, unsigned char* out, unsigned* outLen,
                             unsigned maxOut, kit::AlgorithmObject* random);

    static void signInit(kit::AlgorithmObject* signer, kit::KeyObject* key, kit::Chooser chooser);
    static void signUpdate(kit::AlgorithmObject* signer, const unsigned char* data, unsigned len);
    // An RSA signature is as long as the modulus, so getRSAModulusLength gives the buffer size
    // needed; DSA signing draws on random.
    static void signFinal(kit::AlgorithmObject* signer, unsigned char* signature,
                          unsigned* signatureLen, unsigned maxSignature,
                          kit::AlgorithmObject* random);
    // Unlike verifyFinal, this and verifyUpdate throw on a kit error, so a caller must handle both
    // an exception and a false result.
    static void verifyInit(kit::AlgorithmObject* verifier, kit::KeyObject* key, kit::Chooser chooser);
    static void verifyUpdate(kit::AlgorithmObject* verifier, const unsigned char* data, unsigned len);
    // True only for a signature that verifies; never throws.
    static bool verifyFinal(kit::AlgorithmObject* verifier, const unsigned char* signature,
                            unsigned signatureLen, kit::AlgorithmObject* random);

    // Encoding takes neither key nor chooser; the algorithm set on the object, such as
    // RFC1113Recode, is enough.
    static void encodeInit(kit::AlgorithmObject* encoder);
    static void encodeUpdate(kit::AlgorithmObject* encoder, unsigned char* out, unsigned* outLen,
                             unsigned maxOut, const unsigned char* in, unsigned inLen);
    static void encodeFinal(kit::AlgorithmObject* encoder, unsigned char* out, unsigned* outLen,
                            unsigned maxOut);
    static void decodeInit(kit::AlgorithmObject* decoder);
    static void decodeUpdate(kit::AlgorithmObject* decoder, unsigned char* out, unsigned* outLen,
                             unsigned maxOut, const unsigned char* in, unsigned inLen);
    static void decodeFinal(kit::AlgorithmObject* decoder, unsigned char* out, unsigned* outLen,
                            unsigned maxOut);
};

#endif
