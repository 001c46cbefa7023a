/*
 * FileDBDigest: the MD5 digests of the table format (header hash, slot
 * hashes, database hash), made through an algorithm factory (null: the
 * toolbox's default one).  One digest object serves every hash, each fed
 * in pieces (the bytes, then the password) so the password is never copied
 * beside the data.  The digest object is made on first use: a factory that offers no MD5 raises 572006
 * then, and a digest that is not 16 bytes raises 572004.
 *
 * The SHA-1 of the index keys is kept the same way, made on first use
 * (572006 from a factory without one): a table that digests five keys per
 * insert makes it once.  Its holder uses it under the lock that guards the
 * holder, and never beyond the factory's life.
 *
 * A name's SHA-1 is kept with the name's DER, for the last name only: an
 * insert digests the subject that its validation counted just before.  The
 * digest is returned only for the same bytes, so it is never stale.
 */
#ifndef FILEDBDIGEST_H
#define FILEDBDIGEST_H

#include "trvbuffer.h"

#include <memory>
#include <optional>
#include <vector>

class TRVKRYAlgorithmFactory;
class TRVKRYDigestAlgorithm;

const unsigned int FILEDB_HASH_SIZE = 16;

class FileDBDigest {
public:
    // The factory is not owned and must outlive the digest.
    explicit FileDBDigest(const TRVKRYAlgorithmFactory* factory);
    ~FileDBDigest();

    // MD5(data || password).
    TRVBuffer md5(const r_buffer_t& data, const r_buffer_t& password);

    // The kept SHA-1 algorithm, for digests fed in pieces.
    TRVKRYDigestAlgorithm& sha1();
    const TRVKRYAlgorithmFactory* factory() const { return m_factory; }
    // The SHA-1 of a name's DER, kept for the next call with the same bytes.
    TRVBuffer nameSHA1(const r_buffer_t& der);

    // out ^= the first 16 bytes of hash.
    static void xorInto(unsigned char* out, const unsigned char* hash);
    // Bytewise XOR of the first 16 bytes of a and b.
    static TRVBuffer xorHashes(const TRVBuffer& a, const TRVBuffer& b);

private:
    FileDBDigest(const FileDBDigest&) = delete;
    FileDBDigest& operator=(const FileDBDigest&) = delete;

    const TRVKRYAlgorithmFactory* m_factory;
    std::unique_ptr<TRVKRYDigestAlgorithm> m_md5;
    std::unique_ptr<TRVKRYDigestAlgorithm> m_sha1;
    std::vector<unsigned char> m_lastName;
    std::optional<TRVBuffer> m_lastNameDigest;
};

#endif
