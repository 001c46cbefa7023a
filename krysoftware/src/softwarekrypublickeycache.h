// Public keys made ready for the kit, kept by their exact encoded bytes: a
// CA's key verifies every certificate it signed, and making it again for
// each one (parsing it, building its OpenSSL key, its Montgomery contexts)
// costs more than the signature check's own arithmetic.  Only keys that
// were made successfully are kept; a kept kit key is only read after it is
// made, so holders on several threads share it.
#ifndef SOFTWAREKRYPUBLICKEYCACHE_H
#define SOFTWAREKRYPUBLICKEYCACHE_H

#include "bsafeutility.h"
#include "trvkrykey.h"

class SoftwareKRYPublicKeyCache {
public:
    // The kit key and its size in bits kept for this public key; false
    // when none is.
    static bool find(const TRVKRYKey& key, BSAFEUtility::Key& kitKey, unsigned& bits);
    // Keeps a key made from this public key's bytes, with its size.
    static void keep(const TRVKRYKey& key, const BSAFEUtility::Key& kitKey, unsigned bits);
    // Keys kept now, for tests.
    static size_t size();
};

#endif
