// SSLSecretBlock: a fixed-size byte array on the stack for key material
// (HMAC key blocks, chaining values), wiped when it goes out of scope.
#ifndef SSLSECRETBLOCK_H
#define SSLSECRETBLOCK_H

#include <cstddef>
#include <cstring>

template <std::size_t N>
class SSLSecretBlock
{
public:
    SSLSecretBlock() : m_bytes() {}
    ~SSLSecretBlock() { explicit_bzero(m_bytes, N); }
    SSLSecretBlock(const SSLSecretBlock&) = delete;
    SSLSecretBlock& operator=(const SSLSecretBlock&) = delete;

    unsigned char* data() { return m_bytes; }
    static constexpr std::size_t size() { return N; }

private:
    unsigned char m_bytes[N];
};

#endif
