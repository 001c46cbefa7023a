/*
 * Generates an RSA key pair on the token and returns it as a TRVKRYKeyPair. Two attribute
 * templates fix what the new objects may be used for; once the token has made them, both get one
 * identifier derived from the modulus and are then read back as key items. The slot mutex is held
 * from the opening of the session to the last read. Because both objects are stored on the token,
 * a failure after generation has to remove them again before the exception travels on.
 */
#include "pkcs11krypublickeygenalgorithm.h"

#include "pkcs11attributetemplate.h"
#include "pkcs11client.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvkryutility.h"
#include "trvpkcs11exception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/pkcs11krypublickeygenalgorithm";
const unsigned char kTrue = 1;
const unsigned char kFalse = 0;
// Most significant byte first, as PKCS#11 big integers are: 1 * 65536 + 0 * 256 + 1 = 65537.
const unsigned char kExponent[] = {0x01, 0x00, 0x01};

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_KRY, "PKCS11KRYPublicKeyGenAlgorithm::" name)

void traceDropped(const TRVException& failure)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        failure.trace(TRVTRACE_PKCS11, *trace);
}

PKCS11AttributeTemplate publicTemplate(unsigned int modulusBits)
{
    PKCS11AttributeTemplate attributes;
    attributes.addAttribute(CKA_PUBLIC_EXPONENT, kExponent, sizeof kExponent);
    attributes.addAttribute(CKA_MODULUS_BITS, static_cast<CK_ULONG>(modulusBits));
    // A token object outlives the session that made it, which is why a failed run has to destroy
    // it explicitly.
    attributes.addAttribute(CKA_TOKEN, kTrue);
    attributes.addAttribute(CKA_ENCRYPT, kFalse);
    attributes.addAttribute(CKA_VERIFY, kFalse);
    attributes.addAttribute(CKA_WRAP, kFalse);
    return attributes;
}

PKCS11AttributeTemplate privateTemplate()
{
    PKCS11AttributeTemplate attributes;
    // CKA_SENSITIVE keeps the key value from being read out in plain form, and CKA_PRIVATE hides
    // the object until the user has logged in.
    for (const CK_ATTRIBUTE_TYPE type : {CKA_TOKEN, CKA_PRIVATE, CKA_SENSITIVE, CKA_DECRYPT, CKA_SIGN, CKA_UNWRAP})
        attributes.addAttribute(type, kTrue);
    return attributes;
}

} // namespace

PKCS11KRYPublicKeyGenAlgorithm::PKCS11KRYPublicKeyGenAlgorithm(unsigned char keyType, const SlotManager& slot,
                                                               unsigned int modulusBits)
    : m_keyType(keyType), m_slot(slot), m_modulusBits(modulusBits)
{
    SCOPE("ctor");
}

PKCS11KRYPublicKeyGenAlgorithm::~PKCS11KRYPublicKeyGenAlgorithm()
{
    SCOPE("dtor");
}

TRV_DEFINE_IDENTITY(PKCS11KRYPublicKeyGenAlgorithm, TRVKRYPublicKeyGenAlgorithm, "PKCS11KRYPublicKeyGenAlgorithm")

TRVKRYKeyPair PKCS11KRYPublicKeyGenAlgorithm::generateKeyPair()
{
    SCOPE("generateKeyPair");
    // Refused before the mutex is taken or a session opened, so an unsupported type never reaches
    // the token.
    if (m_keyType != KEY_RSA)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_NOT_SUPPORTED, "Algorithm is not supported");
    TRVMutexLocker lock(&m_slot->getMutex());
    m_slot->openSession();
    CK_OBJECT_HANDLE publicKey = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    m_slot->getClient()->generateKeyPair(m_slot->getSessionHandle(), CKM_RSA_PKCS_KEY_PAIR_GEN,
                                         publicTemplate(m_modulusBits), privateTemplate(), publicKey, privateKey);
    // From here on both objects exist on the token; without the handler a failure would leave a
    // pair behind that no caller knows of.
    try {
        setKeyPairId(*m_slot, publicKey, privateKey);
        return readPair(publicKey, privateKey);
    } catch (...) {
        // The locker was declared outside the try block, so the mutex is still held while the
        // objects are destroyed.
        destroyPair(*m_slot, publicKey, privateKey);
        throw;
    }
}

// The SHA-1 of the modulus, 20 bytes, becomes CKA_ID and CKA_LABEL of both keys. A certificate
// stored for the same modulus gets the same CKA_ID, which is how certificate and private key find
// each other later.
void PKCS11KRYPublicKeyGenAlgorithm::setKeyPairId(SlotManager& slot, CK_OBJECT_HANDLE publicKey,
                                                  CK_OBJECT_HANDLE privateKey)
{
    PKCS11Client& client = *slot.getClient();
    PKCS11AttributeTemplate request;
    // Added without a value: the request names what is wanted, and the answer template receives
    // it.
    request.addAttribute(CKA_MODULUS);
    PKCS11AttributeTemplate answer;
    client.getAttributeValue(slot.getSessionHandle(), publicKey, request, answer);
    TRVBuffer modulus;
    if (!answer.getAttribute(CKA_MODULUS, modulus))
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            trace->write(kUnit, __LINE__, TRVTRACE_PKCS11, TRVTRACE_MESSAGE, "CKA_MODULUS missing on Key Object");
    const TRVBuffer id = TRVKRYUtility::digestData_SHA1(modulus.get(), nullptr);
    PKCS11AttributeTemplate identity;
    identity.addAttribute(CKA_ID, id);
    identity.addAttribute(CKA_LABEL, id);
    client.setAttributeValue(slot.getSessionHandle(), publicKey, identity);
    client.setAttributeValue(slot.getSessionHandle(), privateKey, identity);
}

TRVKRYKeyPair PKCS11KRYPublicKeyGenAlgorithm::readPair(CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey)
{
    const std::unique_ptr<TRVKeyItem> publicItem(m_slot->makeKeyItem(publicKey));
    // If this second read throws, the first item is released by its unique_ptr and generateKeyPair
    // destroys both token objects.
    const std::unique_ptr<TRVKeyItem> privateItem(m_slot->makeKeyItem(privateKey));
    return TRVKRYKeyPair(publicItem->getKey(), privateItem->getKey());
}

// A failure of its own is traced and dropped: the failure that brought the
// caller here is the one reported.
void PKCS11KRYPublicKeyGenAlgorithm::destroyPair(SlotManager& slot, CK_OBJECT_HANDLE publicKey,
                                                 CK_OBJECT_HANDLE privateKey)
{
    for (const CK_OBJECT_HANDLE object : {publicKey, privateKey}) {
        // The try block sits inside the loop so that a failure on the public key does not keep the
        // private key from being destroyed.
        try {
            slot.getClient()->destroyObject(slot.getSessionHandle(), object);
        } catch (const TRVException& failure) {
            traceDropped(failure);
        } catch (...) {
        }
    }
}
