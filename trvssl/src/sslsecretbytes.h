// SSLSecretBytes: a heap byte array for derived key material, wiped before
// its storage goes back.
#ifndef SSLSECRETBYTES_H
#define SSLSECRETBYTES_H

#include <cstddef>
#include <cstring>
#include <vector>

class SSLSecretBytes
{
public:
    explicit SSLSecretBytes(std::size_t length) : m_bytes(length) {}
    ~SSLSecretBytes() { explicit_bzero(m_bytes.data(), m_bytes.size()); }
    SSLSecretBytes(const SSLSecretBytes&) = delete;
    SSLSecretBytes& operator=(const SSLSecretBytes&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

#endif
