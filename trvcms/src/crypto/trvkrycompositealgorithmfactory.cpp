/*
 * Spreads algorithm requests over a list of attached providers and returns the first algorithm one
 * of them makes. The attachImpl overloads add providers to the Attributes object, which also holds
 * a preferred and a last-used provider for each method id. Every maker generated at the end passes
 * its arguments, wrapped in a lambda, to dispatch, which walks that list. Nothing has to be
 * attached beforehand, because a request on an empty composite attaches the software provider
 * first. Requests may run concurrently, so the list is walked through atomic links instead of
 * under a lock.
 */
#include "trvkrycompositealgorithmfactory.h"

#include "trvautoptr.h"
#include "trverrorcodes.h"
#include "trvexception.h"
#include "trvkrycompositealgorithmfactoryattributes.h"
#include "trvpkcs11manager.h"
#include "trvslotmanager.h"
#include "trvtracescope.h"

#include <exception>

namespace {

const char kUnit[] = "trvcms/src/trvkrycompositealgorithmfactory";
// Key and library of the software provider, used both for attaching it and for getDefaultImpl, so
// that the two ask for the same one.
const char kSoftwareKey[] = "krysoftware";
const char kSoftwareLibrary[] = "trvsoft.dll";

typedef TRVKRYCompositeAlgorithmFactoryAttributes Attributes;
typedef Attributes::Attached Attached;

// With onlyIfEmpty, for the attach of a request: when concurrent requests
// find the composite empty, the first provider attached serves them all.
TRVKRYAlgorithmFactory* attachSoftware(Attributes& attributes, const TRVKRYAttachInfo::SOFTWARE& info,
                                       bool onlyIfEmpty)
{
    TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_KRY, "attachImpl(SOFTWARE)");
    // The factory lookup takes its arguments as a plain void pointer, so the const has to be cast
    // away here; info itself is not changed in this function.
    void* args = const_cast<TRVKRYAttachInfo::SOFTWARE*>(&info);
    return attributes.attach(Attributes::getAlgorithmFactory(kSoftwareKey, kSoftwareLibrary, args), onlyIfEmpty);
}

// Asks the attached providers in attach order (only the preferred one when
// a preference is set) and records the first that answers.  No lock is held
// while a provider works; an exception of a provider passes through at once
// and records nothing, except 577004: a token provider raises it for a key
// of another token, which a token attached later may hold, so the walk goes
// on and the first such exception is raised only when no provider answers.
template <class Result, class Make>
Result* dispatch(const TRVKRYCompositeAlgorithmFactory& composite, Attributes& attributes, Attributes::MethodID id,
                 const Make& make)
{
    // This happens only while the list is empty: once a token has been attached, the software
    // provider is not added by itself, and a request the token cannot serve gets no software
    // fallback. The makers are const but reach Attributes through a pointer, so attaching and
    // recording remain possible from them.
    if (attributes.first() == nullptr)
        attachSoftware(attributes, TRVKRYAttachInfo::SOFTWARE(), true);
    // Read once, so a preference changed during the walk takes effect from the next request. The
    // match is by address: if the preferred pointer equals no attached factory, every entry is
    // skipped and the result is null, with no fallback to the others.
    const TRVKRYAlgorithmFactory* preferred = composite.getImplHandler(id);
    std::exception_ptr otherToken;
    // The acquire load lets the walk see the contents of a node that another thread published with
    // a release store. A provider attached during the walk may therefore still be asked.
    for (const Attached* a = attributes.first(); a != nullptr; a = a->next.load(std::memory_order_acquire)) {
        if (preferred != nullptr && preferred != a->factory)
            continue;
        Result* result = nullptr;
        try {
            // A null result means that this provider does not offer the algorithm, and the next
            // one is asked.
            result = make(*a->factory);
        } catch (const TRVException& e) {
            // Only this one error code keeps the walk going. The bare throw passes the exception
            // on with its original type, and exceptions not derived from TRVException are not
            // caught at all.
            if (e.getError() != TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH)
                throw;
            // Keeps the first mismatch only. With tokens A, B and C, where A and B raise it and C
            // answers, C's result is returned and the saved exception is dropped; if C returns
            // null, the exception of A is raised.
            if (!otherToken)
                otherToken = std::current_exception();
            continue;
        }
        if (result != nullptr) {
            // Most requests find their provider recorded already; only a
            // change takes the mutex.
            if (attributes.getLastImplHandler(id) != a->factory)
                attributes.setLastImplHandler(id, a->factory);
            return result;
        }
    }
    // A saved mismatch goes before the null result: when one provider returns null and another
    // raised the mismatch, the caller gets the exception, which tells more than a missing
    // algorithm would.
    if (otherToken)
        std::rethrow_exception(otherToken);
    // Callers must expect null: no provider that was asked makes this algorithm, and none raised
    // an exception.
    return nullptr;
}

} // namespace

// A macro and not a function, so that __LINE__ is the line of the use and the scope object lives
// until the end of the calling block. It declares a variable named scope, so it can stand only
// once in a block.
#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_KRY, name)

// The attributes are created in the body, after the trace scope has been opened, so their
// construction falls within the traced part.
TRVKRYCompositeAlgorithmFactory::TRVKRYCompositeAlgorithmFactory()
    : m_attributes(nullptr)
{
    SCOPE("TRVKRYCompositeAlgorithmFactory::ctor");
    m_attributes = new Attributes();
}

// Builds a composite with its own duplicates of the providers, attached in the order of the source
// so that requests ask them in the same order. Preferences are carried over, but the last-used
// records are not, as the copy has not served a request yet.
TRVKRYCompositeAlgorithmFactory::TRVKRYCompositeAlgorithmFactory(const TRVKRYCompositeAlgorithmFactory& other)
    : TRVKRYAlgorithmFactory(other), m_attributes(nullptr)
{
    SCOPE("TRVKRYCompositeAlgorithmFactory::ctor");
    // Held by an auto pointer until everything is copied: if duplicating a provider throws, the
    // destructor of this unfinished object does not run and could not delete a half-filled
    // m_attributes.
    TRVAutoPtr<Attributes> copy(new Attributes());
    for (const Attached* a = other.m_attributes->first(); a != nullptr;
         a = a->next.load(std::memory_order_acquire)) {
        TRVKRYAlgorithmFactory* duplicate = copy->attach(a->factory->duplicate());
        // Preferences are stored as addresses, so they have to be moved to the duplicates. If the
        // source holds A and B and prefers B for id 3, the copy holds A' and B', and id 3 is set
        // to B'; keeping B would match nothing in the new list. Method ids start at 1, and
        // METHOD_COUNT itself is a valid id, hence the <=.
        for (unsigned int id = 1; id <= Attributes::METHOD_COUNT; ++id)
            if (other.m_attributes->getImplHandler(id) == a->factory)
                copy->setImplHandler(id, duplicate);
    }
    m_attributes = copy.release();
}

TRVKRYCompositeAlgorithmFactory::~TRVKRYCompositeAlgorithmFactory()
{
    SCOPE("TRVKRYCompositeAlgorithmFactory::dtor");
    delete m_attributes;
}

// Copies the whole composite through the copy constructor; the caller receives a new object to
// delete.
TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactory::duplicate() const
{
    SCOPE("duplicate");
    return new TRVKRYCompositeAlgorithmFactory(*this);
}

TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactory::attachImpl(const TRVKRYAttachInfo::SOFTWARE& info)
{
    // With false the provider is added even if others are attached already, unlike the automatic
    // attach of a request. The trace scope is opened in attachSoftware, so none is needed here.
    return attachSoftware(*m_attributes, info, false);
}

// Goes from the library to the slot, logs in, and only then asks the slot for its factory and
// attaches it. An exception at any step before the attach leaves the provider list unchanged. The
// manager and slot objects are held only for the duration of this call.
TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactory::attachImpl(const TRVKRYAttachInfo::PKCS11& info)
{
    SCOPE("attachImpl(PKCS11)");
    TRVAutoPtr<TRVPKCS11Manager> manager(TRVPKCS11Manager::connectPKCS11(info.getDllName()));
    TRVAutoPtr<TRVSlotManager> slot(manager->getSlotManager(info.getSlotId(), 0));
    // An empty PIN means that no login is attempted, which leaves the slot in whatever login state
    // it already has.
    if (info.getPin().getLength() != 0)
        slot->login(info.getPin());
    return m_attributes->attach(slot->getTRVKRYAlgorithmFactory());
}

// Gets the software provider without attaching it, so the call does not change the list that
// requests walk. No attach descriptor is passed, hence the null argument.
TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactory::getDefaultImpl()
{
    SCOPE("getDefaultImpl");
    return Attributes::getAlgorithmFactory(kSoftwareKey, kSoftwareLibrary, nullptr);
}

// Returns the preference, not the provider that served a request; dispatch takes null to mean that
// all attached providers may be asked.
const TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactory::getImplHandler(AlgorithmFactoryMethodID id) const
{
    SCOPE("getImplHandler");
    return m_attributes->getImplHandler(id);
}

// Tells which provider answered last for this method id. dispatch records it only for a non-null
// result, so a request that fails or finds no provider leaves the earlier entry standing. When
// several threads use the same id, another request may change it before the caller reads it.
const TRVKRYAlgorithmFactory* TRVKRYCompositeAlgorithmFactory::getLastImplHandler(AlgorithmFactoryMethodID id) const
{
    SCOPE("getLastImplHandler");
    return m_attributes->getLastImplHandler(id);
}

// dispatch compares the handler by address, so it should be the pointer that attachImpl returned
// on this same composite. A duplicate, or a provider of another composite, would match no entry in
// the walk.
void TRVKRYCompositeAlgorithmFactory::setImplHandler(AlgorithmFactoryMethodID id, const TRVKRYAlgorithmFactory* handler)
{
    SCOPE("setImplHandler");
    m_attributes->setImplHandler(id, handler);
}

TRV_DEFINE_IDENTITY(TRVKRYCompositeAlgorithmFactory, TRVKRYAlgorithmFactory, "TRVKRYCompositeAlgorithmFactory")

// Every maker: its trace scope, then the walk over the providers with the
// same arguments.
#define TRV_COMPOSITE_MAKER(Result, name, id, params, args)                                       \
    Result* TRVKRYCompositeAlgorithmFactory::name params const                                    \
    {                                                                                             \
        SCOPE(#name);                                                                             \
        return dispatch<Result>(*this, *m_attributes, id,                                         \
                                [&](const TRVKRYAlgorithmFactory& provider) { return provider.name args; }); \
    }

TRV_COMPOSITE_MAKER(TRVKRYRandomDataGenAlgorithm, make_Default_RandomDataGenAlgorithm, METHOD_DEFAULT_RANDOMDATAGEN,
                    (const r_buffer_t* seed), (seed))
TRV_COMPOSITE_MAKER(TRVKRYPublicKeyGenAlgorithm, make_RSA_PublicKeyGenAlgorithm, METHOD_RSA_PUBLICKEYGEN,
                    (unsigned int modulusBits), (modulusBits))
TRV_COMPOSITE_MAKER(TRVKRYPublicKeyGenAlgorithm, make_DSA_PublicKeyGenAlgorithm, METHOD_DSA_PUBLICKEYGEN,
                    (unsigned int primeBits), (primeBits))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_DES_SecretKeyGenAlgorithm, METHOD_DES_SECRETKEYGEN, (), ())
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_DES2KEY_SecretKeyGenAlgorithm, METHOD_DES2KEY_SECRETKEYGEN,
                    (), ())
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_DES3KEY_SecretKeyGenAlgorithm, METHOD_DES3KEY_SECRETKEYGEN,
                    (), ())
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_RC2_SecretKeyGenAlgorithm, METHOD_RC2_SECRETKEYGEN,
                    (unsigned int keySizeInBits), (keySizeInBits))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_RC4_SecretKeyGenAlgorithm, METHOD_RC4_SECRETKEYGEN,
                    (unsigned int keySizeInBits), (keySizeInBits))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_PBEDESWithMD2_SecretKeyGenAlgorithm,
                    METHOD_PBEDESWITHMD2_SECRETKEYGEN,
                    (const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount),
                    (password, salt, iterationCount))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_PBEDESWithMD5_SecretKeyGenAlgorithm,
                    METHOD_PBEDESWITHMD5_SECRETKEYGEN,
                    (const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount),
                    (password, salt, iterationCount))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_PBEDESWithSHA1_SecretKeyGenAlgorithm,
                    METHOD_PBEDESWITHSHA1_SECRETKEYGEN,
                    (const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount),
                    (password, salt, iterationCount))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm,
                    METHOD_PFXDES3KEYWITHSHA1_SECRETKEYGEN,
                    (const r_buffer_t& virtualPassword, const r_buffer_t& salt, unsigned int iterationCount),
                    (virtualPassword, salt, iterationCount))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_PFXRC2WithSHA1_SecretKeyGenAlgorithm,
                    METHOD_PFXRC2WITHSHA1_SECRETKEYGEN,
                    (unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
                     unsigned int iterationCount),
                    (keySizeInBits, virtualPassword, salt, iterationCount))
TRV_COMPOSITE_MAKER(TRVKRYSecretKeyGenAlgorithm, make_PFXRC4WithSHA1_SecretKeyGenAlgorithm,
                    METHOD_PFXRC4WITHSHA1_SECRETKEYGEN,
                    (unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
                     unsigned int iterationCount),
                    (keySizeInBits, virtualPassword, salt, iterationCount))
TRV_COMPOSITE_MAKER(TRVKRYDigestAlgorithm, make_MD2_DigestAlgorithm, METHOD_MD2_DIGEST, (), ())
TRV_COMPOSITE_MAKER(TRVKRYDigestAlgorithm, make_MD5_DigestAlgorithm, METHOD_MD5_DIGEST, (), ())
TRV_COMPOSITE_MAKER(TRVKRYDigestAlgorithm, make_SHA1_DigestAlgorithm, METHOD_SHA1_DIGEST, (), ())
TRV_COMPOSITE_MAKER(TRVKRYDigestAlgorithm, make_MD2_KeyedDigestAlgorithm, METHOD_MD2_KEYEDDIGEST,
                    (const r_buffer_t& key), (key))
TRV_COMPOSITE_MAKER(TRVKRYDigestAlgorithm, make_MD5_KeyedDigestAlgorithm, METHOD_MD5_KEYEDDIGEST,
                    (const r_buffer_t& key), (key))
TRV_COMPOSITE_MAKER(TRVKRYDigestAlgorithm, make_SHA1_KeyedDigestAlgorithm, METHOD_SHA1_KEYEDDIGEST,
                    (const r_buffer_t& key), (key))
TRV_COMPOSITE_MAKER(TRVKRYSignatureAlgorithm, make_MD2WithRSA_SignatureAlgorithm, METHOD_MD2WITHRSA_SIGNATURE,
                    (const TRVKRYKey& privateKey), (privateKey))
TRV_COMPOSITE_MAKER(TRVKRYSignatureAlgorithm, make_MD5WithRSA_SignatureAlgorithm, METHOD_MD5WITHRSA_SIGNATURE,
                    (const TRVKRYKey& privateKey), (privateKey))
TRV_COMPOSITE_MAKER(TRVKRYSignatureAlgorithm, make_SHA1WithRSA_SignatureAlgorithm, METHOD_SHA1WITHRSA_SIGNATURE,
                    (const TRVKRYKey& privateKey), (privateKey))
TRV_COMPOSITE_MAKER(TRVKRYSignatureAlgorithm, make_SHA1WithDSA_SignatureAlgorithm, METHOD_SHA1WITHDSA_SIGNATURE,
                    (const TRVKRYKey& privateKey), (privateKey))
TRV_COMPOSITE_MAKER(TRVKRYVerificationAlgorithm, make_MD2WithRSA_VerificationAlgorithm,
                    METHOD_MD2WITHRSA_VERIFICATION, (const TRVKRYKey& publicKey), (publicKey))
TRV_COMPOSITE_MAKER(TRVKRYVerificationAlgorithm, make_MD5WithRSA_VerificationAlgorithm,
                    METHOD_MD5WITHRSA_VERIFICATION, (const TRVKRYKey& publicKey), (publicKey))
TRV_COMPOSITE_MAKER(TRVKRYVerificationAlgorithm, make_SHA1WithRSA_VerificationAlgorithm,
                    METHOD_SHA1WITHRSA_VERIFICATION, (const TRVKRYKey& publicKey), (publicKey))
TRV_COMPOSITE_MAKER(TRVKRYVerificationAlgorithm, make_SHA1WithDSA_VerificationAlgorithm,
                    METHOD_SHA1WITHDSA_VERIFICATION, (const TRVKRYKey& publicKey), (publicKey))
TRV_COMPOSITE_MAKER(TRVKRYEncryptionAlgorithm, make_RSAPKCS_EncryptionAlgorithm, METHOD_RSAPKCS_ENCRYPTION,
                    (const TRVKRYKey& key), (key))
TRV_COMPOSITE_MAKER(TRVKRYEncryptionAlgorithm, make_DESCBCIV8_EncryptionAlgorithm, METHOD_DESCBCIV8_ENCRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding), (key, initVector, padding))
TRV_COMPOSITE_MAKER(TRVKRYEncryptionAlgorithm, make_DES2KEYEDECBCIV8_EncryptionAlgorithm,
                    METHOD_DES2KEYEDECBCIV8_ENCRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding), (key, initVector, padding))
TRV_COMPOSITE_MAKER(TRVKRYEncryptionAlgorithm, make_DES3KEYEDECBCIV8_EncryptionAlgorithm,
                    METHOD_DES3KEYEDECBCIV8_ENCRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding), (key, initVector, padding))
TRV_COMPOSITE_MAKER(TRVKRYEncryptionAlgorithm, make_RC2CBCIV8_EncryptionAlgorithm, METHOD_RC2CBCIV8_ENCRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding), (key, initVector, padding))
TRV_COMPOSITE_MAKER(TRVKRYEncryptionAlgorithm, make_RC4_EncryptionAlgorithm, METHOD_RC4_ENCRYPTION,
                    (const TRVKRYKey& key), (key))
TRV_COMPOSITE_MAKER(TRVKRYDecryptionAlgorithm, make_RSAPKCS_DecryptionAlgorithm, METHOD_RSAPKCS_DECRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t* keyRecoveryBlock), (key, keyRecoveryBlock))
TRV_COMPOSITE_MAKER(TRVKRYDecryptionAlgorithm, make_DESCBCIV8_DecryptionAlgorithm, METHOD_DESCBCIV8_DECRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                     const r_buffer_t* keyRecoveryBlock),
                    (key, initVector, padding, keyRecoveryBlock))
TRV_COMPOSITE_MAKER(TRVKRYDecryptionAlgorithm, make_DES2KEYEDECBCIV8_DecryptionAlgorithm,
                    METHOD_DES2KEYEDECBCIV8_DECRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                     const r_buffer_t* keyRecoveryBlock),
                    (key, initVector, padding, keyRecoveryBlock))
TRV_COMPOSITE_MAKER(TRVKRYDecryptionAlgorithm, make_DES3KEYEDECBCIV8_DecryptionAlgorithm,
                    METHOD_DES3KEYEDECBCIV8_DECRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                     const r_buffer_t* keyRecoveryBlock),
                    (key, initVector, padding, keyRecoveryBlock))
TRV_COMPOSITE_MAKER(TRVKRYDecryptionAlgorithm, make_RC2CBCIV8_DecryptionAlgorithm, METHOD_RC2CBCIV8_DECRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                     const r_buffer_t* keyRecoveryBlock),
                    (key, initVector, padding, keyRecoveryBlock))
TRV_COMPOSITE_MAKER(TRVKRYDecryptionAlgorithm, make_RC4_DecryptionAlgorithm, METHOD_RC4_DECRYPTION,
                    (const TRVKRYKey& key, const r_buffer_t* keyRecoveryBlock), (key, keyRecoveryBlock))
TRV_COMPOSITE_MAKER(TRVKRYEncodeAlgorithm, make_BASE64_EncodeAlgorithm, METHOD_BASE64_ENCODE, (), ())
TRV_COMPOSITE_MAKER(TRVKRYDecodeAlgorithm, make_BASE64_DecodeAlgorithm, METHOD_BASE64_DECODE, (), ())
