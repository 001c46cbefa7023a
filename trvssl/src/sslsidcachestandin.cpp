// Until the engine's session-ID cache is part of the library, a context
// gets an empty stand-in: weak, so the cache's own definitions replace it.
#include "sslsidcache.h"

#include <new>

namespace {

struct StandIn {
    SessionCacheInfo info;
};

}  // namespace

__attribute__((weak)) SSLSIDCache* CreateSIDCache(const SessionCacheInfo& info)
{
    return reinterpret_cast<SSLSIDCache*>(new (std::nothrow) StandIn {info});
}

__attribute__((weak)) void DeleteSIDCache(SSLSIDCache* cache)
{
    delete reinterpret_cast<StandIn*>(cache);
}
