// One running MD2, MD5 or SHA-1 computation, for the digest, signature and
// verification calls of the kit and for HMAC.  Its state is a plain value:
// a copy goes on from where the original stood, which is how an HMAC
// starts each message from its keyed state.
//
// MD5 and SHA-1 run on libcrypto's digest functions over that state in
// place rather than through EVP: libcrypto 3 frees and makes again an EVP
// digest's provider context at every init, which for the short messages
// that record MACs digest costs more than the hashing itself.
#ifndef KRYSOFTWARE_KITDIGESTENGINE_H
#define KRYSOFTWARE_KITDIGESTENGINE_H

#include "kit.h"
#include "md2.h"

#include <openssl/md5.h>
#include <openssl/sha.h>

namespace kit {

class DigestEngine {
public:
    static const unsigned MAX_LENGTH = 20;

    DigestEngine() = default;
    // The state is wiped: a keyed state is as good as its key.
    ~DigestEngine();
    DigestEngine(const DigestEngine&) = default;
    DigestEngine& operator=(const DigestEngine&) = default;

    // type is AI::MD2, AI::MD5 or AI::SHA1.
    int init(AI type);
    int update(const unsigned char* data, unsigned len);
    // Writes length() bytes.
    int final(unsigned char* out);
    unsigned length() const { return type_ == AI::SHA1 ? 20 : 16; }
    AI type() const { return type_; }

    // The method a chooser must offer for the digest.
    static Method method(AI type);

private:
    AI type_ = AI::MD5;
    MD2 md2_;
    MD5_CTX md5_ = {};
    SHA_CTX sha1_ = {};
};

} // namespace kit

#endif
