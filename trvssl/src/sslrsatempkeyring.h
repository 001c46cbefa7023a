// TRVRSATempKeyRing: the temporary 512-bit RSA key pair of a key context,
// made anew once it is an hour old, so that one factored key opens the
// export sessions of that hour only (the FREAK attack).  The pair it
// replaces stays for the handshakes that are still opening blocks made
// under it, until the next replacement; a replaced pair's private key is
// wiped when the last user lets go of it.
//
// Many connections may ask at once: the ring's state is guarded by its
// own mutex, never held while a key is generated.
#ifndef SSLRSATEMPKEYRING_H
#define SSLRSATEMPKEYRING_H

#include "sslrsatempkey.h"
#include "trvmutex.h"

#include <functional>
#include <memory>

class TRVRSATempKeyRing {
public:
    // Seconds since 1970.
    typedef std::function<long()> Clock;
    static const long kLifetime = 3600;

    // Makes the first pair at once.
    TRVRSATempKeyRing(const TRVKRYAlgorithmFactory* factory, int bits, Clock clock);
    TRVRSATempKeyRing(const TRVRSATempKeyRing&) = delete;
    TRVRSATempKeyRing& operator=(const TRVRSATempKeyRing&) = delete;

    // The pair for a new ServerKeyExchange, replaced first when it is an
    // hour old (or the clock went back).
    std::shared_ptr<TRVRSATempKeyPair> current();
    // The pair in use and the one before it (null until the first
    // replacement), for opening a block made under either.
    std::pair<std::shared_ptr<TRVRSATempKeyPair>, std::shared_ptr<TRVRSATempKeyPair> > inUse() const;

private:
    bool isStale(long now) const { return now - m_born >= kLifetime || now < m_born; }

    const TRVKRYAlgorithmFactory* m_factory;
    int m_bits;
    Clock m_clock;
    mutable TRVMutex m_mutex;
    std::shared_ptr<TRVRSATempKeyPair> m_current;
    std::shared_ptr<TRVRSATempKeyPair> m_previous;
    long m_born;
};

#endif
