// The session-ID cache as the API and the handshakes call it: making and
// deleting a key context's cache, installing an application's cache, and
// the lookups, recoveries, stores and deletions of a connection's store.
// Nothing here throws.
#ifndef SSLSIDCACHECALLS_H
#define SSLSIDCACHECALLS_H

#include "sslengine.h"

#include <cstdint>

class SSLSIDCache;
struct SSLSessionStore;

// A new cache of the environment's sizes and lifetimes (seconds), or null.
// TRV_V3_SIDCACHE_SIZE and TRV_V2_SIDCACHE_SIZE, when they hold an unsigned
// decimal number, replace the sizes given.
SSLSIDCache* CreateSIDCache(const SessionCacheInfo& info);
void DeleteSIDCache(SSLSIDCache* cache);

// 0, or -1 for a non-zero id without callbacks.
int sidCacheUserSet(SSLSIDCache* cache, const trv_sid_cache_callbacks* callbacks, int32_t id);

// Looks the store's session up by the offered ID (byId 1, a server) or by
// the peer's address (byId 0, a client) and returns the ID of the session
// the store then holds, with its length; null and 0 without one.
const unsigned char* sidCacheLookup(int byId, SSLSessionStore* store, unsigned int* idLength,
                                    const unsigned char* id, unsigned int length, int32_t sessionType);
void sidCacheRecover(SSLSessionStore* store, const unsigned char* id, unsigned int length);
// Server: stores the new session under its ID.
void sidCacheStoreServer(SSLSessionStore* store);
// Client: stores the new session under the peer's address.
void sidCacheStoreServer(SSLSessionStore* store, const unsigned char* id, unsigned int length);
void sidCacheDeleteEntry(SSLSessionStore* store, const unsigned char* id, unsigned int length, int32_t sessionType);
void sidCacheDeleteEntry(SSLSessionStore* store, int32_t sessionType);

#endif
