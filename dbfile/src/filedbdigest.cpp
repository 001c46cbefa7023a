/*
 * Computes SHA-1 and MD5 digests and XORs hashes, with algorithms that are made on first use and
 * then kept. The factory pointer is stored as given, not duplicated, so it must stay valid as long
 * as an algorithm may still have to be made. The kept algorithms and the last name's digest change
 * without a lock, so one object serves one caller at a time.
 */
#include "filedbdigest.h"

#include "trvdbexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvkrydigestalgorithm.h"
#include "trvkryexception.h"
#include "trvkryutility.h"

#include <cstdint>
#include <cstring>

namespace {

const char SOURCE[] = "dbfile/src/filedbdigest";

// The kept algorithm, made on first use.
template <class Exception, class Make>
TRVKRYDigestAlgorithm& made(std::unique_ptr<TRVKRYDigestAlgorithm>& kept, const TRVKRYAlgorithmFactory* chosen,
                            Make make)
{
    if (!kept) {
        // A null factory selects the default one, looked up only when an algorithm has to be made.
        // A failed creation keeps nothing, so the next call tries again.
        const TRVKRYAlgorithmFactory* factory = chosen != nullptr ? chosen : TRVKRYUtility::getDefaultAlgorithmFactory();
        kept.reset((factory->*make)());
        if (!kept)
            throw Exception(SOURCE, __LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED, "");
    }
    return *kept;
}

}  // namespace

FileDBDigest::FileDBDigest(const TRVKRYAlgorithmFactory* factory) : m_factory(factory) {}

FileDBDigest::~FileDBDigest() {}

TRVKRYDigestAlgorithm& FileDBDigest::sha1()
{
    return made<TRVKRYException>(m_sha1, m_factory, &TRVKRYAlgorithmFactory::make_SHA1_DigestAlgorithm);
}

TRVBuffer FileDBDigest::nameSHA1(const r_buffer_t& der)
{
    // An empty name never matches, which also keeps memcmp away from a null pointer.
    const bool same = der.length != 0 && m_lastNameDigest && m_lastName.size() == der.length &&
                      std::memcmp(m_lastName.data(), der.data, der.length) == 0;
    if (same)
        return *m_lastNameDigest;
    TRVBuffer digest = sha1().digestData(der);
    // A failed copy leaves nothing kept rather than a digest of other bytes.
    m_lastNameDigest.reset();
    m_lastName.assign(der.data, der.data + der.length);
    m_lastNameDigest = digest;
    return digest;
}

TRVBuffer FileDBDigest::md5(const r_buffer_t& data, const r_buffer_t& password)
{
    made<TRVDBException>(m_md5, m_factory, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm);
    m_md5->digestDataInit();
    // Data first, password second: the other order would give a different digest, and stored
    // hashes would no longer verify.
    m_md5->digestDataUpdate(data);
    m_md5->digestDataUpdate(password);
    TRVBuffer digest = m_md5->digestDataFinal();
    if (digest.getLength() != FILEDB_HASH_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVKRY_ERR_INVALID_ALGORITHM, "Invalid digest size");
    return digest;
}

// Two words at a time: the bytes' order does not matter to a XOR.
static_assert(FILEDB_HASH_SIZE == 2 * sizeof(uint64_t), "a hash is two words");
void FileDBDigest::xorInto(unsigned char* out, const unsigned char* hash)
{
    // Copied through local words because neither pointer has to be aligned for a uint64_t.
    uint64_t words[2], other[2];
    std::memcpy(words, out, sizeof words);
    std::memcpy(other, hash, sizeof other);
    words[0] ^= other[0];
    words[1] ^= other[1];
    std::memcpy(out, words, sizeof words);
}

TRVBuffer FileDBDigest::xorHashes(const TRVBuffer& a, const TRVBuffer& b)
{
    // Longer inputs pass and only their first FILEDB_HASH_SIZE bytes count; shorter ones would be
    // read past their end.
    if (a.getLength() < FILEDB_HASH_SIZE || b.getLength() < FILEDB_HASH_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVKRY_ERR_INVALID_ALGORITHM, "Invalid digest size");
    unsigned char out[FILEDB_HASH_SIZE];
    for (unsigned int i = 0; i < FILEDB_HASH_SIZE; ++i)
        out[i] = a.getValue()[i] ^ b.getValue()[i];
    return TRVBuffer(FILEDB_HASH_SIZE, out);
}
