// One running MD2, MD5 or SHA-1 computation, for the digest, signature and
// verification calls of the kit.
#ifndef KRYSOFTWARE_KITDIGESTENGINE_H
#define KRYSOFTWARE_KITDIGESTENGINE_H

#include "kit.h"
#include "md2.h"

#include <openssl/evp.h>

namespace kit {

class DigestEngine {
public:
    static const unsigned MAX_LENGTH = 20;

    DigestEngine() = default;
    ~DigestEngine();
    DigestEngine(const DigestEngine&) = delete;
    DigestEngine& operator=(const DigestEngine&) = delete;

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
    EVP_MD_CTX* ctx_ = nullptr;
};

} // namespace kit

#endif
