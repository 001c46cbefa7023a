// The session-ID cache of a key context: made with the context's sizes and
// lifetimes, deleted with the context.
#ifndef SSLSIDCACHE_H
#define SSLSIDCACHE_H

#include "sslengine.h"

class SSLSIDCache;

// A new cache, or null when it cannot be made.
SSLSIDCache* CreateSIDCache(const SessionCacheInfo& info);
// Null is allowed.
void DeleteSIDCache(SSLSIDCache* cache);

#endif
