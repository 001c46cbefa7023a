// libcrypto's MD5 and SHA-1 functions are deprecated in favour of EVP; they
// are used on purpose (see the header) and only here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "kitdigestengine.h"

#include <openssl/crypto.h>

namespace kit {

DigestEngine::~DigestEngine()
{
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on an object about to
    // die.
    OPENSSL_cleanse(&md5_, sizeof md5_);
    OPENSSL_cleanse(&sha1_, sizeof sha1_);
}

// Method::END marks a type that is no digest; digestInit turns it into
// STATUS_WRONG_ALGORITHM_INFO.
Method DigestEngine::method(AI type)
{
    switch (type) {
    case AI::MD2: return Method::MD2;
    case AI::MD5: return Method::MD5;
    case AI::SHA1: return Method::SHA1;
    default: return Method::END;
    }
}

int DigestEngine::init(AI type)
{
    switch (type) {
    case AI::MD2: md2_.init(); break;
    case AI::MD5: MD5_Init(&md5_); break;
    case AI::SHA1: SHA1_Init(&sha1_); break;
    default: return STATUS_WRONG_ALGORITHM_INFO;
    }
    // Set only once the type is known to be supported, so a refused init leaves the earlier
    // computation as it was.
    type_ = type;
    return STATUS_OK;
}

int DigestEngine::update(const unsigned char* data, unsigned len)
{
    // Tested before the pointer, so a null pointer with length 0 is accepted.
    if (len == 0)
        return STATUS_OK;
    if (data == nullptr)
        return STATUS_NULL_ARGUMENT;
    switch (type_) {
    case AI::MD2: md2_.update(data, len); break;
    case AI::MD5: MD5_Update(&md5_, data, len); break;
    // Stands for SHA-1: type_ starts as MD5 and init() stores nothing but the three supported
    // types.
    default: SHA1_Update(&sha1_, data, len); break;
    }
    return STATUS_OK;
}

int DigestEngine::final(unsigned char* out)
{
    switch (type_) {
    case AI::MD2: md2_.final(out); break;
    case AI::MD5: MD5_Final(out, &md5_); break;
    default: SHA1_Final(out, &sha1_); break;
    }
    return STATUS_OK;
}

} // namespace kit
