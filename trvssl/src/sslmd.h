// The engine's hashes: digest objects from the key context's factory, a
// digest over several pieces, HMAC (RFC 2104), P_hash and the TLS 1.0 PRF
// (RFC 2246, section 5).
//
// Pieces are pointer and length pairs; a pair with a null pointer or a
// length of 0 is skipped.  The hash functions return 0 or a negative engine
// code and never throw; a result longer than outMax is cut to outMax bytes.
#ifndef SSLMD_H
#define SSLMD_H

struct TRVContext;
class TRVKRYDigestAlgorithm;

enum : int {
    SSL_MD_MD5 = 1,
    SSL_MD_SHA1 = 2,
};

// A new digest object of type SSL_MD_MD5 or SSL_MD_SHA1 (only the low byte
// of type counts), initialised; null on any failure, which is traced.
TRVKRYDigestAlgorithm* MD_CreateContext(const TRVContext* context, int type);

// Deletes the object, when there is one, and clears the pointer.
void MD_DestroyContext(TRVKRYDigestAlgorithm** digest);

int MD_Hash(TRVKRYDigestAlgorithm* digest, void* out, unsigned int outMax,
            const void* p1, unsigned int l1, const void* p2 = nullptr, unsigned int l2 = 0,
            const void* p3 = nullptr, unsigned int l3 = 0, const void* p4 = nullptr, unsigned int l4 = 0,
            const void* p5 = nullptr, unsigned int l5 = 0);

int HMAC_Hash(TRVKRYDigestAlgorithm* digest, void* out, unsigned int outMax, const void* key, unsigned int keyLength,
              const void* p1, unsigned int l1, const void* p2 = nullptr, unsigned int l2 = 0,
              const void* p3 = nullptr, unsigned int l3 = 0, const void* p4 = nullptr, unsigned int l4 = 0);

// hashLength is the digest's length: 16 with an MD5 object, 20 with SHA-1.
int P_Hash(TRVKRYDigestAlgorithm* digest, unsigned int hashLength, void* out, unsigned int outLength,
           const void* secret, int secretLength, const void* p1, unsigned int l1,
           const void* p2 = nullptr, unsigned int l2 = 0, const void* p3 = nullptr, unsigned int l3 = 0);

int PRF(TRVKRYDigestAlgorithm* md5Digest, TRVKRYDigestAlgorithm* sha1Digest, void* out, unsigned int outLength,
        const void* secret, unsigned int secretLength, const void* label, unsigned int labelLength,
        const void* seed1, unsigned int seed1Length, const void* seed2 = nullptr, unsigned int seed2Length = 0);

#endif
