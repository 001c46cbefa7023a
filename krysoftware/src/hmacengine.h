// HMAC (RFC 2104) with a 64-byte block over MD2, MD5 or SHA-1, streamed:
// each piece goes into the running inner digest as it comes and nothing of
// the message is kept.  The inner and outer digests are keyed once, and
// every message starts from copies of them.
#ifndef KRYSOFTWARE_HMACENGINE_H
#define KRYSOFTWARE_HMACENGINE_H

#include "kitdigestengine.h"

class HMACEngine {
public:
    static const unsigned BLOCK = 64;

    // type is kit::AI::MD2, MD5 or SHA1.  A key longer than the block is
    // replaced by its digest.  The message starts empty.
    HMACEngine(kit::AI type, const unsigned char* key, unsigned keyLength);

    // The message starts again, empty.
    void init();
    void update(const unsigned char* data, unsigned length);
    // Writes length() bytes: the MAC of the message so far, which goes on,
    // so a second final without init gives the same value.
    void final(unsigned char* out) const;
    unsigned length() const { return m_running.length(); }

private:
    kit::DigestEngine m_inner;
    kit::DigestEngine m_outer;
    kit::DigestEngine m_running;
};

#endif
