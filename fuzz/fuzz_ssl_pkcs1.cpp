// Key-exchange blocks as the peer controls them once the private key has
// opened them: the input is the opened block (its first byte chooses
// whether the SSL 2.0 rollback marker is refused).  An accepted block's
// message is exactly what follows its first zero byte after the type, with
// at least eight padding bytes before it; nothing is read past the input.
#include "sslpkcs1.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1024)
        return 0;
    const bool refuseRollback = (data[0] & 1) != 0;
    const SSLSecretBytes block(data + 1, data + size);
    SSLSecretBytes message;
    if (!ssl_pkcs1Unpad(block, refuseRollback, message))
        return 0;
    const unsigned char* separator = static_cast<const unsigned char*>(std::memchr(&block[2], 0, block.size() - 2));
    if (block[0] != 0 || block[1] != 2 || separator == nullptr || separator - &block[2] < 8)
        std::abort();
    const size_t start = static_cast<size_t>(separator - block.data()) + 1;
    // An empty message may have no storage: memcmp takes no null pointer.
    if (message.size() != block.size() - start ||
        (!message.empty() && std::memcmp(message.data(), &block[start], message.size()) != 0))
        std::abort();
    if (refuseRollback && std::memcmp(separator - 8, "\3\3\3\3\3\3\3\3", 8) == 0)
        std::abort();
    return 0;
}
