// SSLSIDCache: the session-ID cache of a key context, shared by all its
// connections.  A server finds a session by the ID a client offers, a
// client finds its session with a server by the server's address.  SSL 2.0
// and SSL 3.0 / TLS 1.0 sessions are kept apart, each type with its own
// size and lifetime; an application may replace both lists by a cache of
// its own, to which sessions cross in their byte form.  The clock is the
// system's unless another is given.
#ifndef SSLSIDCACHE_H
#define SSLSIDCACHE_H

#include "trvssl.h"
#include "sslsessionlist.h"

#include <atomic>
#include <cstdint>
#include <functional>

struct SSLSessionStore;

// Writes a new server session ID for the type (16 bytes for SSL 2.0, 32
// otherwise) and returns its length: the process id, the peer's address,
// for 32 bytes 16 'X', then the time and a process-wide counter (32-bit
// values in the machine's order).
uint32_t SetNewSessionID(unsigned char* id, int32_t sessionType, const unsigned char* peerAddress, uint32_t now);

class SSLSIDCache
{
public:
    using Clock = std::function<uint32_t()>;

    // Seconds since the epoch (the largest 32-bit value after 2106).
    static uint32_t systemTime();

    SSLSIDCache(uint32_t v3Timeout, uint32_t v3Size, uint32_t v2Timeout, uint32_t v2Size,
                Clock clock = &SSLSIDCache::systemTime);
    SSLSIDCache(const SSLSIDCache&) = delete;
    SSLSIDCache& operator=(const SSLSIDCache&) = delete;

    // Sets the application-cache flag to id; a non-zero id copies the
    // callbacks (-1 without a record).  Meant for set-up, before connections
    // use the cache.
    int setCallBack(const trv_sid_cache_callbacks* callbacks, int32_t id);

    // Sweeps the type's list of sessions expired before now once its next
    // sweep time has passed, at most once per timeout.
    void cleanupCache(int32_t sessionType, uint32_t now);
    // Server: the session the offered ID names, when it is alive and from
    // this peer, becomes the store's; otherwise the store gets a new ID.
    void getSessionData(SSLSessionStore* store, const unsigned char* id, uint32_t length,
                        const unsigned char* peerAddress, int32_t sessionType);
    // Client: the live session with this server, or a new one.
    void getSessionData(SSLSessionStore* store, const unsigned char* peerAddress, int32_t sessionType);
    // Client: keeps a resumed session only when the server resumes it.
    void recoverSessionData(SSLSessionStore* store, const unsigned char* id, uint32_t length);
    // Stores a copy of the store's new, complete session: the server's under
    // its ID, the client's (an SSL 2.0 one first given the server's ID)
    // under the peer's address.
    void storeSessionDataServer(SSLSessionStore* store);
    void storeSessionDataServer(SSLSessionStore* store, const unsigned char* id, uint32_t length);
    void deleteEntry(const unsigned char* id, uint32_t length, int32_t sessionType);
    // Empties the address's whole bucket (lists only).
    void deleteEntry(const unsigned char* peerAddress, int32_t sessionType);

    // The application's cache.
    SSLSession* getSession(const unsigned char* id, uint32_t length, int32_t sessionType) const;
    void putSession(const SSLSession& session, int32_t sessionType) const;
    void deleteSession(const unsigned char* id, uint32_t length, int32_t sessionType) const;

    const SSLSessionList& list(int32_t sessionType) const { return byType(sessionType).list; }
    bool usesApplicationCache() const { return m_useApplicationCache != 0; }

private:
    struct TypeCache {
        TypeCache(uint32_t timeout, uint32_t size, uint32_t now);
        SSLSessionList list;
        uint32_t timeout;
        std::atomic<uint32_t> nextCleanup;
        std::atomic<int32_t> cleanupGuard{0};
    };

    TypeCache& byType(int32_t sessionType) { return sessionType == 20 ? m_v2 : m_v3; }
    const TypeCache& byType(int32_t sessionType) const { return sessionType == 20 ? m_v2 : m_v3; }
    uint32_t expiryFrom(uint32_t now, int32_t sessionType) const;
    bool mayStoreNew(int32_t sessionType) const;
    void resume(SSLSessionStore& store, SSLSession* session) const;
    void beginNew(SSLSessionStore& store, int32_t sessionType, const unsigned char* peerAddress, uint32_t now);
    void storeCopy(const SSLSession& session, int32_t sessionType, uint32_t key);

    Clock m_clock;
    trv_sid_cache_callbacks m_callbacks = {};
    // The SSL 2.0 list goes first when the cache is destroyed.
    TypeCache m_v3;
    TypeCache m_v2;
    int32_t m_useApplicationCache = 0;
};

#endif
