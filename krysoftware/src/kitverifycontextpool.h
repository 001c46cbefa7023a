// Key contexts of finished verifications, kept for the next verification
// object under the same public key: a CA's key verifies every certificate
// it signed, each through a verification object of its own, and making
// and initialising a context for each costs as much as a tenth of the
// signature check.  A context is only ever used by the one operation that
// took it; one kept holds its key (a reference), so the key's address
// names no other key while it waits here.  Bounded; safe on any number of
// threads.  Contexts of private keys are never kept.
#ifndef KITVERIFYCONTEXTPOOL_H
#define KITVERIFYCONTEXTPOOL_H

#include <openssl/evp.h>

#include <cstddef>

namespace kit {

class VerifyContextPool {
public:
    static const size_t MAX_IDLE = 64;

    // A kept context made for this key and way of verifying (taken out of
    // the pool), or null.
    static EVP_PKEY_CTX* take(const EVP_PKEY* key, const void* way);
    // Keeps a context whose last verification succeeded; the oldest goes
    // when the pool is full.
    static void give(const EVP_PKEY* key, const void* way, EVP_PKEY_CTX* context);
    // Contexts kept now, for tests.
    static size_t size();
};

} // namespace kit

#endif
