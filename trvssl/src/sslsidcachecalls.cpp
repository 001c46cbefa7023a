/*
 * Forwards session-ID cache calls to the cache that store->cache points to and turns what the
 * cache throws into a code. Lookups and recoveries run through onStore, which drops the store's
 * session on failure; stores and deletions run through withCache alone and discard the code. A
 * null store or a store without a cache makes these calls do nothing.
 */
#include "sslsidcachecalls.h"

#include "sslcmserror.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcache.h"
#include "trvtracescope.h"

#include <cerrno>
#include <cstdlib>

namespace {

const char kSource[] = "trvssl/src/sslsidcachecalls";

uint32_t nonNegative(int32_t value)
{
    // A plain cast would turn -1 into 4294967295, so negative settings become 0.
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// The variable's value when it is an unsigned decimal number that fits 32
// bits; otherwise the configured size.
uint32_t sizeSetting(const char* name, uint32_t configured)
{
    const char* text = secure_getenv(name);
    // strtoull itself would skip leading blanks and accept a sign, turning "-1" into a huge
    // number, so the first character must be a digit. The pointer is also null when the process
    // runs in secure-execution mode.
    if (text == nullptr || *text < '0' || *text > '9')
        return configured;
    char* end = nullptr;
    // strtoull reports overflow through errno but never clears it, so a stale value would reject a
    // good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // "512k" stops at the k and "4294967296" is one too large: both keep the configured size. "0"
    // is accepted as size 0.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull)
        return configured;
    return static_cast<uint32_t>(value);
}

SSLSIDCache* cacheOf(const SSLSessionStore* store)
{
    return store != nullptr ? store->cache : nullptr;
}

// Runs body on the store's cache; 0, or the code of what it threw.
template <class Body>
int withCache(SSLSessionStore* store, Body body)
{
    // Having no cache counts as success, so onStore then keeps whatever session the store holds.
    if (cacheOf(store) == nullptr)
        return 0;
    return cms_runCaught([&] {
        body(*store->cache);
        return 0;
    });
}

// A store whose session could not be built is left without one.
template <class Body>
void onStore(SSLSessionStore* store, Body body)
{
    // A non-zero code implies a non-null store, since withCache returns 0 without one. The pointer
    // is cleared so that the deleted session is not used or freed again.
    if (withCache(store, body) != 0) {
        delete store->session;
        store->session = nullptr;
    }
}

}  // namespace

SSLSIDCache* CreateSIDCache(const SessionCacheInfo& info)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "CreateSIDCache");
    const uint32_t v3Size = sizeSetting("TRV_V3_SIDCACHE_SIZE", nonNegative(info.v3CacheSize));
    const uint32_t v2Size = sizeSetting("TRV_V2_SIDCACHE_SIZE", nonNegative(info.v2CacheSize));
    // Stays null when the constructor throws; that null is the only sign of failure.
    SSLSIDCache* cache = nullptr;
    cms_runCaught([&] {
        cache = new SSLSIDCache(nonNegative(info.v3SessionTimeout), v3Size, nonNegative(info.v2SessionTimeout),
                                v2Size);
        return 0;
    });
    return cache;
}

void DeleteSIDCache(SSLSIDCache* cache)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "DeleteSIDCache");
    delete cache;
}

// A null cache also gives -1, even for id 0.
int sidCacheUserSet(SSLSIDCache* cache, const trv_sid_cache_callbacks* callbacks, int32_t id)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheUserSet");
    return cache != nullptr ? cache->setCallBack(callbacks, id) : -1;
}

const unsigned char* sidCacheLookup(int byId, SSLSessionStore* store, unsigned int* idLength,
                                    const unsigned char* id, unsigned int length, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheLookup");
    // Cleared first, so that the null return below leaves a length of 0.
    if (idLength != nullptr)
        *idLength = 0;
    onStore(store, [&](SSLSIDCache& cache) {
        if (byId != 0)
            cache.getSessionData(store, id, length, store->peerAddress, sessionType);
        else
            cache.getSessionData(store, store->peerAddress, sessionType);
    });
    // Read only after onStore, which may have replaced or deleted the session.
    const SSLSession* session = store != nullptr ? store->session : nullptr;
    if (session == nullptr) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            trace->write(kSource, __LINE__, TRVTRACE_SSL, TRVTRACE_EXCEPTION,
                         "mySIDCache->getSessionData return a NULL session");
        return nullptr;
    }
    if (idLength != nullptr)
        *idLength = session->getSessionIDLen();
    return session->getSessionID();
}

void sidCacheRecover(SSLSessionStore* store, const unsigned char* id, unsigned int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheRecover");
    onStore(store, [&](SSLSIDCache& cache) { cache.recoverSessionData(store, id, length); });
}

void sidCacheStoreServer(SSLSessionStore* store)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheStoreServer");
    // The code is dropped, so the caller cannot tell whether the session was stored.
    withCache(store, [&](SSLSIDCache& cache) { cache.storeSessionDataServer(store); });
}

void sidCacheStoreServer(SSLSessionStore* store, const unsigned char* id, unsigned int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheStoreServer(client)");
    withCache(store, [&](SSLSIDCache& cache) { cache.storeSessionDataServer(store, id, length); });
}

void sidCacheDeleteEntry(SSLSessionStore* store, const unsigned char* id, unsigned int length, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheDeleteEntry(id)");
    withCache(store, [&](SSLSIDCache& cache) { cache.deleteEntry(id, length, sessionType); });
}

void sidCacheDeleteEntry(SSLSessionStore* store, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "sidCacheDeleteEntry(address)");
    withCache(store, [&](SSLSIDCache& cache) { cache.deleteEntry(store->peerAddress, sessionType); });
}
