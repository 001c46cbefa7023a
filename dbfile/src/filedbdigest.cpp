#include "filedbdigest.h"

#include "trvdbexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvkrydigestalgorithm.h"
#include "trvkryutility.h"

namespace {

const char SOURCE[] = "dbfile/src/filedbdigest";

}  // namespace

FileDBDigest::FileDBDigest(const TRVKRYAlgorithmFactory* factory) : m_factory(factory) {}

FileDBDigest::~FileDBDigest() {}

TRVBuffer FileDBDigest::md5(const r_buffer_t& data, const r_buffer_t& password)
{
    if (!m_md5) {
        const TRVKRYAlgorithmFactory* factory =
            m_factory != nullptr ? m_factory : TRVKRYUtility::getDefaultAlgorithmFactory();
        m_md5.reset(factory->make_MD5_DigestAlgorithm());
        if (!m_md5)
            throw TRVDBException(SOURCE, __LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED, "");
    }
    m_md5->digestDataInit();
    m_md5->digestDataUpdate(data);
    m_md5->digestDataUpdate(password);
    TRVBuffer digest = m_md5->digestDataFinal();
    if (digest.getLength() != FILEDB_HASH_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVKRY_ERR_INVALID_ALGORITHM, "Invalid digest size");
    return digest;
}

TRVBuffer FileDBDigest::xorHashes(const TRVBuffer& a, const TRVBuffer& b)
{
    if (a.getLength() < FILEDB_HASH_SIZE || b.getLength() < FILEDB_HASH_SIZE)
        throw TRVDBException(SOURCE, __LINE__, TRVKRY_ERR_INVALID_ALGORITHM, "Invalid digest size");
    unsigned char out[FILEDB_HASH_SIZE];
    for (unsigned int i = 0; i < FILEDB_HASH_SIZE; ++i)
        out[i] = a.getValue()[i] ^ b.getValue()[i];
    return TRVBuffer(FILEDB_HASH_SIZE, out);
}
