#include "trvvalissuerkey.h"

#include "asn_bitstring.h"
#include "subjectpublickeyinfo.h"
#include "trvkryutility.h"
#include "trvbytecache.h"
#include "trvvalcheck.h"
#include "trvvalsignedpart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

const TRVValCheck check("valnative/src/trvvalissuerkey");

// Keys of certificates and lists signed by a few hundred keys; a large
// list's signed bytes may take a good part of the byte bound.
TRVByteCache<bool>& verifiedSignatures()
{
    static TRVByteCache<bool> cache(4096, 16u << 20);
    return cache;
}

// The key class has virtual members and no virtual destructor, so the
// cache holds it inside a struct of its own.
struct KeptKey {
    TRVKRYKey key;
};

// Issuers' keys as the provider takes them, by the bytes of their
// SubjectPublicKeyInfo as read: a CA's key is met by every request that
// validates a certificate it issued.
TRVByteCache<KeptKey>& convertedKeys()
{
    static TRVByteCache<KeptKey> cache(1024, 4u << 20);
    return cache;
}

// The key converted from info, whose bytes are infoBytes (empty: not
// known, converted each time).
TRVKRYKey convertedKey(const SubjectPublicKeyInfo& info, const r_buffer_t& infoBytes)
{
    if (infoBytes.length == 0)
        return TRVKRYUtility::convertPublicKey(info);
    const std::string_view bytes(reinterpret_cast<const char*>(infoBytes.data), infoBytes.length);
    if (const std::shared_ptr<const KeptKey> kept = convertedKeys().find(bytes))
        return kept->key;
    auto kept = std::make_shared<const KeptKey>(KeptKey {TRVKRYUtility::convertPublicKey(info)});
    TRVKRYKey copy = kept->key;
    convertedKeys().insert(std::string(bytes), std::move(kept), sizeof(KeptKey) + copy.getKeyBlob().getLength());
    return copy;
}

void appendField(std::string& key, const unsigned char* bytes, size_t length)
{
    const uint32_t n = static_cast<uint32_t>(length);
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

TRVValIssuerKey::TRVValIssuerKey(const SubjectPublicKeyInfo& key, const r_buffer_t& keyBytes)
    : m_info(key), m_infoBytes(keyBytes)
{
}

TRVValIssuerKey::~TRVValIssuerKey() {}

bool TRVValIssuerKey::verifies(const asn_object& signedObject, const AlgorithmIdentifier& algorithm,
                               const asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory)
{
    // The exact inputs: key, algorithm and signature as read, and the
    // signed bytes.
    const r_buffer_t data = signedElement(signedObject, 0);
    const r_buffer_t fields[] = {m_infoBytes, signedElement(signedObject, 1), signedElement(signedObject, 2), data};
    std::string bytes;
    size_t total = 0;
    for (const r_buffer_t& f : fields)
        total += sizeof(uint32_t) + f.length;
    bytes.reserve(total);
    for (const r_buffer_t& f : fields)
        appendField(bytes, f.data, f.length);
    // The signature alone tells one signed object from another well
    // enough to pick the bucket; the whole inputs still decide a match.
    const r_buffer_t& signatureBytes = fields[2];
    TRVByteCache<bool>::Key key(std::move(bytes), std::string_view(reinterpret_cast<const char*>(signatureBytes.data),
                                                                   signatureBytes.length));
    if (verifiedSignatures().find(key))
        return true;
    if (!m_converted) {
        m_key = convertedKey(m_info, m_infoBytes);
        m_converted = true;
    }
    const TRVBuffer value = TRVKRYUtility::convertBitString(signature);
    if (!verifier(algorithm, factory).verifyData(data, value.get()))
        return false;
    verifiedSignatures().insert(std::move(key), std::make_shared<const bool>(true), sizeof(bool));
    return true;
}

TRVKRYVerificationAlgorithm& TRVValIssuerKey::verifier(const AlgorithmIdentifier& algorithm,
                                                       const TRVKRYAlgorithmFactory* factory)
{
    const std::string id = check.identifierKey(algorithm.algorithm, __LINE__);
    for (const Verifier& kept : m_verifiers)
        if (kept.factory == factory && kept.algorithm == id)
            return *kept.object;
    std::unique_ptr<TRVKRYVerificationAlgorithm> object(
        TRVKRYUtility::newVerificationAlgorithm(m_key, algorithm, factory));
    m_verifiers.push_back(Verifier{id, factory, std::move(object)});
    return *m_verifiers.back().object;
}
