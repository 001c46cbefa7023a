// The SHA-1 of "abc" (FIPS 180-1, appendix A), the digest the composite
// tests ask their providers for.
#ifndef SHA1ABC_H
#define SHA1ABC_H

#include "trvkryalgorithmfactory.h"

#include <memory>

// True when the digest object (taken over and deleted) exists and computes it.
inline bool digestsAbc(TRVKRYDigestAlgorithm* digest)
{
    static const unsigned char abc[] = {'a', 'b', 'c'};
    static const unsigned char sha1[] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                         0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    std::unique_ptr<TRVKRYDigestAlgorithm> owned(digest);
    return owned && owned->digestData(r_buffer_t(abc, sizeof abc)).compare(sizeof sha1, sha1) == 0;
}

inline bool digestsAbc(const TRVKRYAlgorithmFactory& factory)
{
    return digestsAbc(factory.make_SHA1_DigestAlgorithm());
}

#endif
