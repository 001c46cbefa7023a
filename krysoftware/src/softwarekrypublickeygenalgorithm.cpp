/*
 * Generates RSA or DSA key pairs with the kit and returns both halves as DER-encoded toolkit keys.
 * The constructor only stores the algorithm and size; generateKeyPair sets up a generator, runs it
 * with the utility's random object and reads the two kit keys out through readKey. RSA configures
 * the generator directly, while DSA first generates parameters into it. No key is kept in the
 * object, so each call makes a new pair.
 */
#include "softwarekrypublickeygenalgorithm.h"

#include "bsafeutility.h"
#include "randomdatagenutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrypublickeygenalgorithm";
// The public exponent 65537 (0x10001), used for every RSA pair.
const unsigned char F4[] = {0x01, 0x00, 0x01};

// The kit hands back a pointer to its item, so the kit key must stay alive until the TRVKRYKey is
// built. The caller must pass an info type and a format that describe the same encoding.
TRVKRYKey readKey(const BSAFEUtility::Key& key, kit::KI info, TRVKRYKey::Type type, TRVKRYKey::Algorithm algorithm,
                  TRVKRYKey::Format format)
{
    const void* out = nullptr;
    BSAFEUtility::getKeyInfo(&out, key.obj(), info);
    const auto* item = static_cast<const kit::Item*>(out);
    return TRVKRYKey(type, algorithm, format, r_buffer_t(item->data, item->len));
}

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYPublicKeyGenAlgorithm, TRVKRYPublicKeyGenAlgorithm,
                    "SoftwareKRYPublicKeyGenAlgorithm")

SoftwareKRYPublicKeyGenAlgorithm::SoftwareKRYPublicKeyGenAlgorithm(TRVKRYKey::Algorithm algorithm, unsigned bits)
    : m_algorithm(algorithm), m_bits(bits)
{
    SCOPE("SoftwareKRYPublicKeyGenAlgorithm::ctor");
}

SoftwareKRYPublicKeyGenAlgorithm::~SoftwareKRYPublicKeyGenAlgorithm()
{
    SCOPE("SoftwareKRYPublicKeyGenAlgorithm::dtor");
}

TRVKRYKeyPair SoftwareKRYPublicKeyGenAlgorithm::generateKeyPair()
{
    SCOPE("generateKeyPair");
    const BSAFEUtility::Key publicKey;
    const BSAFEUtility::Key privateKey;
    // Any algorithm other than RSA takes the DSA path, both here and in the encodings chosen at
    // the end.
    const bool rsa = m_algorithm == TRVKRYKey::ALGORITHM_RSA;
    BSAFEUtility::Algorithm generator;
    if (rsa) {
        const kit::RSAKeyGenParams params = {m_bits, {const_cast<unsigned char*>(F4), sizeof F4}};
        BSAFEUtility::setAlgorithmInfo(generator.obj(), kit::AI::RSAKeyGen, &params);
    } else {
        const kit::DSAParamGenParams params = {m_bits};
        const BSAFEUtility::Algorithm parameters(kit::AI::DSAParamGen, &params);
        BSAFEUtility::generateInit(parameters.obj(), BSAFEUtility::KEYGEN_CHOOSER);
        // Writes its result into generator, which is why generator still needs its own init before
        // it can make a key pair.
        BSAFEUtility::generateParameters(parameters.obj(), generator.obj(),
                                         RandomDataGenUtility::getBSAFERandomDataGenAlgorithm().obj());
    }
    BSAFEUtility::generateInit(generator.obj(), BSAFEUtility::KEYGEN_CHOOSER);
    BSAFEUtility::generateKeypair(generator.obj(), publicKey.obj(), privateKey.obj(),
                                  RandomDataGenUtility::getBSAFERandomDataGenAlgorithm().obj());
    return TRVKRYKeyPair(readKey(publicKey, rsa ? kit::KI::RSAPublicBER : kit::KI::DSAPublicBER,
                                 TRVKRYKey::TYPE_PUBLIC, m_algorithm, TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER),
                         readKey(privateKey, rsa ? kit::KI::PKCS_RSAPrivateBER : kit::KI::DSAPrivateBER,
                                 TRVKRYKey::TYPE_PRIVATE, m_algorithm, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER));
}
