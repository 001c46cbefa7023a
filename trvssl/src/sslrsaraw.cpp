/*
 * Forwards to libcrypto, so the header's allocator needs no OpenSSL include.
 */
#include "sslrsaraw.h"

#include <openssl/crypto.h>

void ssl_cleanse(void* bytes, std::size_t length)
{
    OPENSSL_cleanse(bytes, length);
}
