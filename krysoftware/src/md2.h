// MD2 message digest (RFC 1319).  libcrypto 3 no longer carries it, but
// stored keys protected with pbeWithMD2AndDES-CBC and md2WithRSAEncryption
// signatures still need it.
#ifndef KRYSOFTWARE_MD2_H
#define KRYSOFTWARE_MD2_H

#include <cstddef>

class MD2 {
public:
    static const unsigned DIGEST_LENGTH = 16;

    MD2() { init(); }
    ~MD2();
    // A copy goes on from the same state (an HMAC starts each message so).
    MD2(const MD2&) = default;
    MD2& operator=(const MD2&) = default;

    void init();
    void update(const unsigned char* data, std::size_t len);
    // Writes DIGEST_LENGTH bytes and leaves the object to be init'ed again.
    void final(unsigned char* out);

private:
    void transform(const unsigned char* block);

    unsigned char state_[48];
    unsigned char checksum_[16];
    unsigned char buffer_[16];
    unsigned count_;
};

#endif
