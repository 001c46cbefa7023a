/*
 * Creates the algorithm objects that run on one PKCS#11 slot. Each make method either returns a
 * new object bound to the slot held in Impl, or null when this factory has nothing to offer for
 * the request. Signing, encryption and decryption are offered only for keys whose format is
 * FORMAT_PKCS11; digests and verification are always declined. Callers must therefore test the
 * result before using it.
 */
#include "pkcs11kryalgorithmfactory.h"

#include "pkcs11krydecryptionalgorithm.h"
#include "pkcs11kryencryptionalgorithm.h"
#include "pkcs11krypublickeygenalgorithm.h"
#include "pkcs11kryrandomdatagenalgorithm.h"
#include "pkcs11krysignaturealgorithm.h"
#include "pkcs11manager.h"
#include "slotmanager.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/pkcs11kryalgorithmfactory";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "PKCS11KRYAlgorithmFactory::" name "()")

// Decides by the key's format alone; it does not look for the key on the slot.
bool onToken(const TRVKRYKey& key)
{
    return key.getFormat() == TRVKRYKey::FORMAT_PKCS11;
}

} // namespace

// The client comes from the slot's own manager, so slot must be initialised first. Members are
// initialised in the order the class declares them, not in the order written here, so slot has to
// stay declared ahead of client.
PKCS11KRYAlgorithmFactory::Impl::Impl(const PKCS11Manager& libraryManager, const SlotManager& slotManager,
                                      CK_SLOT_ID slot_id)
    : slot(libraryManager, slotManager), client(slot.getManager().getClient()), slotId(slot_id)
{
}

PKCS11KRYAlgorithmFactory::Impl::~Impl() = default;

PKCS11KRYAlgorithmFactory::PKCS11KRYAlgorithmFactory(const PKCS11Manager& manager, const SlotManager& slot,
                                                     CK_SLOT_ID slotId)
    : m_impl(new Impl(manager, slot, slotId))
{
    SCOPE("PKCS11KRYAlgorithmFactory");
}

// Builds a fresh Impl from the other's manager, slot and slot id instead of sharing its pointer,
// so each factory has its own Impl and either can be destroyed first.
PKCS11KRYAlgorithmFactory::PKCS11KRYAlgorithmFactory(const PKCS11KRYAlgorithmFactory& other)
    : TRVKRYAlgorithmFactory(other),
      m_impl(new Impl(other.m_impl->slot.getManager(), *other.m_impl->slot, other.m_impl->slotId))
{
    SCOPE("PKCS11KRYAlgorithmFactory");
}

PKCS11KRYAlgorithmFactory::~PKCS11KRYAlgorithmFactory()
{
    SCOPE("~PKCS11KRYAlgorithmFactory");
}

TRV_DEFINE_IDENTITY(PKCS11KRYAlgorithmFactory, TRVKRYAlgorithmFactory, "PKCS11KRYAlgorithmFactory")

TRVKRYAlgorithmFactory* PKCS11KRYAlgorithmFactory::duplicate() const
{
    SCOPE("duplicate");
    return new PKCS11KRYAlgorithmFactory(*this);
}

// The seed pointer is handed on unchecked, so a null seed reaches the algorithm's constructor as
// it is.
TRVKRYRandomDataGenAlgorithm* PKCS11KRYAlgorithmFactory::make_Default_RandomDataGenAlgorithm(
    const r_buffer_t* seed) const
{
    SCOPE("make_Default_RandomDataGenAlgorithm");
    return new PKCS11KRYRandomDataGenAlgorithm(*m_impl->slot, seed);
}

// Needs no key check, since the key pair does not exist yet; modulusBits is passed on without a
// range check.
TRVKRYPublicKeyGenAlgorithm* PKCS11KRYAlgorithmFactory::make_RSA_PublicKeyGenAlgorithm(unsigned int modulusBits) const
{
    SCOPE("make_RSA_PublicKeyGenAlgorithm");
    return new PKCS11KRYPublicKeyGenAlgorithm(PKCS11KRYPublicKeyGenAlgorithm::KEY_RSA, *m_impl->slot,
                                              modulusBits);
}

// Null for every call, as in make_SHA1_DigestAlgorithm: this factory supplies no digest objects.
TRVKRYDigestAlgorithm* PKCS11KRYAlgorithmFactory::make_MD5_DigestAlgorithm() const
{
    SCOPE("make_MD5_DigestAlgorithm");
    return nullptr;
}

TRVKRYDigestAlgorithm* PKCS11KRYAlgorithmFactory::make_SHA1_DigestAlgorithm() const
{
    SCOPE("make_SHA1_DigestAlgorithm");
    return nullptr;
}

TRVKRYSignatureAlgorithm* PKCS11KRYAlgorithmFactory::make_MD5WithRSA_SignatureAlgorithm(
    const TRVKRYKey& privateKey) const
{
    SCOPE("make_MD5WithRSA_SignatureAlgorithm");
    // Checked before the algorithm is built, because its constructor ties the key to this slot. A
    // key in another format gives null, not an exception.
    if (!onToken(privateKey))
        return nullptr;
    return new PKCS11KRYSignatureAlgorithm(PKCS11KRYSignatureAlgorithm::DIGEST_MD5, *m_impl->slot,
                                           privateKey);
}

TRVKRYSignatureAlgorithm* PKCS11KRYAlgorithmFactory::make_SHA1WithRSA_SignatureAlgorithm(
    const TRVKRYKey& privateKey) const
{
    SCOPE("make_SHA1WithRSA_SignatureAlgorithm");
    if (!onToken(privateKey))
        return nullptr;
    return new PKCS11KRYSignatureAlgorithm(PKCS11KRYSignatureAlgorithm::DIGEST_SHA1, *m_impl->slot,
                                           privateKey);
}

// The key is left unnamed because it plays no part: even a key on the token gets null, here and in
// the SHA1 variant.
TRVKRYVerificationAlgorithm* PKCS11KRYAlgorithmFactory::make_MD5WithRSA_VerificationAlgorithm(const TRVKRYKey&) const
{
    SCOPE("make_MD5WithRSA_VerificationAlgorithm");
    return nullptr;
}

TRVKRYVerificationAlgorithm* PKCS11KRYAlgorithmFactory::make_SHA1WithRSA_VerificationAlgorithm(const TRVKRYKey&) const
{
    SCOPE("make_SHA1WithRSA_VerificationAlgorithm");
    return nullptr;
}

TRVKRYEncryptionAlgorithm* PKCS11KRYAlgorithmFactory::make_RSAPKCS_EncryptionAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_RSAPKCS_EncryptionAlgorithm");
    if (!onToken(key))
        return nullptr;
    return new PKCS11KRYEncryptionAlgorithm(PKCS11KRYEncryptionAlgorithm::CIPHER_RSA_PKCS, *m_impl->slot, key);
}

// The second parameter is ignored; only the key's format decides between an object and null.
TRVKRYDecryptionAlgorithm* PKCS11KRYAlgorithmFactory::make_RSAPKCS_DecryptionAlgorithm(const TRVKRYKey& key,
                                                                                       const r_buffer_t*) const
{
    SCOPE("make_RSAPKCS_DecryptionAlgorithm");
    if (!onToken(key))
        return nullptr;
    return new PKCS11KRYDecryptionAlgorithm(PKCS11KRYDecryptionAlgorithm::CIPHER_RSA_PKCS, *m_impl->slot, key);
}
