#include "softwarekrypublickeycache.h"

#include "trvbytecache.h"

#include <string>

namespace {

struct Kept {
    BSAFEUtility::Key kitKey;
    unsigned bits;
};

// What one kept key holds besides its bytes: the kit's key object and
// OpenSSL's key with its cached contexts, about this much for RSA-2048.
const size_t KEPT_BYTES = 4096;

// The CAs and peers one process meets: a few hundred keys, a few MiB.
TRVByteCache<Kept>& keptKeys()
{
    static TRVByteCache<Kept> cache(512, 512 * (KEPT_BYTES + 512));
    return cache;
}

// The algorithm and format name what the bytes are, so one set of bytes
// never answers for a key of another kind.
std::string cacheKey(const TRVKRYKey& key)
{
    const TRVBuffer& blob = key.getKeyBlob();
    std::string bytes;
    bytes.reserve(2 + blob.getLength());
    bytes.push_back(static_cast<char>(key.getAlgorithm()));
    bytes.push_back(static_cast<char>(key.getFormat()));
    bytes.append(reinterpret_cast<const char*>(blob.getValue()), blob.getLength());
    return bytes;
}

}  // namespace

bool SoftwareKRYPublicKeyCache::find(const TRVKRYKey& key, BSAFEUtility::Key& kitKey, unsigned& bits)
{
    if (key.getType() != TRVKRYKey::TYPE_PUBLIC)
        return false;
    const std::shared_ptr<const Kept> kept = keptKeys().find(cacheKey(key));
    if (!kept)
        return false;
    kitKey = kept->kitKey;
    bits = kept->bits;
    return true;
}

void SoftwareKRYPublicKeyCache::keep(const TRVKRYKey& key, const BSAFEUtility::Key& kitKey, unsigned bits)
{
    if (key.getType() != TRVKRYKey::TYPE_PUBLIC || bits == 0)
        return;
    keptKeys().insert(cacheKey(key), std::make_shared<const Kept>(Kept{kitKey, bits}), KEPT_BYTES);
}

size_t SoftwareKRYPublicKeyCache::size()
{
    return keptKeys().size();
}
