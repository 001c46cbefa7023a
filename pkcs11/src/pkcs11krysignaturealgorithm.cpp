/*
 * Signs with an RSA key that stays on the token, in one call or in parts. If the token has a
 * mechanism that hashes and signs for the digest type, the data goes straight to it. Otherwise the
 * object collects: a software digest, or the raw parts when the type has no digest, is built up
 * here and signed at the end with CKM_RSA_PKCS. signDataInit makes that choice and finds the key
 * object, so it has to run before signDataUpdate and signDataFinal, which follow m_collecting.
 */
#include "pkcs11krysignaturealgorithm.h"

#include "digestinfo.h"
#include "mechanisminfolist.h"
#include "pkcs11client.h"
#include "slotmanager.h"
#include "trvasnoid.h"
#include "trverrorcodes.h"
#include "trvkryalgorithmfactory.h"
#include "trvkryexception.h"
#include "trvkryutility.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"

namespace {

const char kUnit[] = "pkcs11/src/pkcs11krysignaturealgorithm";

#define SCOPE(name) \
    TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "PKCS11KRYSignatureAlgorithm::" name "()")

// What each digest type signs with: the token's own hash-and-sign
// mechanism, or else the software digest in a DigestInfo.
const struct {
    // Hash-and-sign mechanism, used only when the slot's mechanism list has it.
    CK_MECHANISM_TYPE combined;
    const TRVASNOID::arc_t* oid;
    // Number of arcs behind oid, needed because the pointer carries no length.
    unsigned int arcs;
} kDigests[] = {
    {CKM_MD5_RSA_PKCS, TRVASNOID::VALUE_MD5DigestAlgorithm, 6},
    {CKM_SHA1_RSA_PKCS, TRVASNOID::VALUE_SHA1DigestAlgorithm, 6},
};
// Rows are indexed by digest type, so their order must match the DIGEST_ constants. With two rows,
// types 0 and 1 have a digest, and a higher one is signed without hashing.
const unsigned int kDigestCount = sizeof kDigests / sizeof kDigests[0];

// The default provider's digest of the type.
TRVKRYDigestAlgorithm* softwareDigest(unsigned char digestType)
{
    const TRVKRYAlgorithmFactory& software = *TRVKRYUtility::getDefaultAlgorithmFactory();
    return digestType == PKCS11KRYSignatureAlgorithm::DIGEST_MD5 ? software.make_MD5_DigestAlgorithm()
                                                                  : software.make_SHA1_DigestAlgorithm();
}

} // namespace

PKCS11KRYSignatureAlgorithm::PKCS11KRYSignatureAlgorithm(unsigned char digestType, const SlotManager& slot,
                                                         const TRVKRYKey& key)
    : m_digestType(digestType), m_key(slot, key), m_wrapInDigestInfo(false), m_collecting(false), m_object(0)
{
    SCOPE("PKCS11KRYSignatureAlgorithm");
    if (digestType > DIGEST_NONE)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_NOT_SUPPORTED, "Algorithm is not supported");
}

PKCS11KRYSignatureAlgorithm::~PKCS11KRYSignatureAlgorithm()
{
    SCOPE("~PKCS11KRYSignatureAlgorithm");
}

TRV_DEFINE_IDENTITY(PKCS11KRYSignatureAlgorithm, TRVKRYSignatureAlgorithm, "PKCS11KRYSignatureAlgorithm")

CK_MECHANISM_TYPE PKCS11KRYSignatureAlgorithm::chooseMechanism()
{
    CK_MECHANISM_TYPE mechanism = CKM_RSA_PKCS;
    if (m_digestType < kDigestCount && MechanismInfoList(m_key.getSlot()).hasMechanism(kDigests[m_digestType].combined))
        mechanism = kDigests[m_digestType].combined;
    if (mechanism == CKM_RSA_PKCS)
        m_wrapInDigestInfo = true;
    return mechanism;
}

void PKCS11KRYSignatureAlgorithm::startCollecting()
{
    // Drops what an earlier signature left behind if it was started and never finished.
    m_parts.clear();
    m_digest.reset();
    if (m_digestType < kDigestCount) {
        m_digest.reset(softwareDigest(m_digestType));
        if (!m_digest)
            throw TRVKRYException(kUnit, __LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED, "");
        m_digest->digestDataInit();
    }
    // Set last, so that a digest that cannot be made or started does not leave the object
    // collecting.
    m_collecting = true;
}

// What the collected parts make to be signed: their DigestInfo, or the
// parts themselves.  The collection is over, whatever happens.
TRVBuffer PKCS11KRYSignatureAlgorithm::collected()
{
    m_collecting = false;
    // Moving the digest into a local frees it even if digestDataFinal throws, and leaves m_digest
    // empty for the next run.
    const std::unique_ptr<TRVKRYDigestAlgorithm> digest(std::move(m_digest));
    TRVBuffer parts = m_parts;
    m_parts.clear();
    if (!digest)
        return parts;
    const auto& selected = kDigests[m_digestType];
    // CKM_RSA_PKCS pads its input but does not say which hash was used, so the DigestInfo has to
    // carry that. A digest exists only for types below kDigestCount, which keeps the table index
    // in range.
    return DigestInfo::encode(selected.oid, selected.arcs, digest->digestDataFinal());
}

void PKCS11KRYSignatureAlgorithm::signDataInit()
{
    SCOPE("signDataInit");
    m_collecting = false;
    const CK_MECHANISM_TYPE mechanism = chooseMechanism();
    // Also opens the session, so it must come before the session handle is passed to signInit.
    m_object = m_key.findObject();
    if (mechanism == CKM_RSA_PKCS) {
        // No operation is started on the token yet; signOnce does that when the whole input is
        // known.
        startCollecting();
        return;
    }
    CK_MECHANISM record = {mechanism, nullptr, 0};
    m_key.getClient().signInit(m_key.getSessionHandle(), &record, m_object);
}

void PKCS11KRYSignatureAlgorithm::signDataUpdate(const r_buffer_t& data)
{
    SCOPE("signDataUpdate");
    if (!m_collecting)
        m_key.getClient().signUpdate(m_key.getSessionHandle(), TRVBuffer(data));
    else if (m_digest)
        m_digest->digestDataUpdate(data);
    else
        m_parts.append(static_cast<unsigned int>(data.length), data.data);
}

TRVBuffer PKCS11KRYSignatureAlgorithm::signDataFinal()
{
    SCOPE("signDataFinal");
    if (m_collecting)
        return signOnce(collected());
    TRVBuffer signature;
    m_key.getClient().signFinal(m_key.getSessionHandle(), signature);
    return signature;
}

TRVBuffer PKCS11KRYSignatureAlgorithm::signData(const r_buffer_t& data)
{
    SCOPE("signData");
    // Held over the whole sequence so that no other user of the slot gets between init and sign.
    // The nested calls lock the same mutex again on this thread.
    TRVMutexLocker lock(&m_key.getSlot().getMutex());
    signDataInit();
    // The token hashes by itself here, so the data goes out in one single-part call without an
    // update.
    if (!m_collecting)
        return m_key.finishOperation(&PKCS11Client::sign, TRVBuffer(data));
    signDataUpdate(data);
    return signDataFinal();
}

// Signs the collected input with the key object that signDataInit found. Init and sign run under
// one lock, since a session holds one signing operation at a time.
TRVBuffer PKCS11KRYSignatureAlgorithm::signOnce(const TRVBuffer& input)
{
    TRVMutexLocker lock(&m_key.getSlot().getMutex());
    CK_MECHANISM record = {CKM_RSA_PKCS, nullptr, 0};
    m_key.getClient().signInit(m_key.getSessionHandle(), &record, m_object);
    return m_key.finishOperation(&PKCS11Client::sign, input);
}

