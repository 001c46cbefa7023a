// No master key is left in a block a session gives back: every block of the
// toolkit's heap freed while a recorder lives is searched for the key, for
// sessions destroyed directly, in a connection's store and in the cache, and
// for the byte form a session crosses to an application's cache in.
#include "recordingtrvmemory.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcache.h"
#include "sslsidcachecalls.h"
#include "trvbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const unsigned char kAddress[4] = {10, 0, 0, 7};
const unsigned char kSuite[2] = {0x00, 0x0A};

// Bytes below 0x80: the recorder compares freed bytes with characters.
std::string masterKey()
{
    std::string key(48, '\0');
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<char>(0x30 + i);
    return key;
}

const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

TEST(SSLSessionWipe, DestroyedSessionHoldsNoKey)
{
    const std::string key = masterKey();
    trvtest::RecordingTrvMemory memory;
    auto* session = new SSLSession(SSL_SESSION_V3);
    session->setMasterKey(bytes(key), key.size());
    delete session;
    EXPECT_EQ(memory.freedCount(), 1u);
    EXPECT_FALSE(memory.freedHolding(key));
}

TEST(SSLSessionWipe, CachedAndStoredCopiesHoldNoKey)
{
    const std::string key = masterKey();
    trvtest::RecordingTrvMemory memory;
    auto* cache = new SSLSIDCache(100, 16, 100, 16);
    auto* store = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
    store->cache = cache;
    std::memcpy(store->peerAddress, kAddress, 4);
    unsigned int length = 0;
    const unsigned char* id = sidCacheLookup(1, store, &length, nullptr, 0, SSL_SESSION_V3);
    ASSERT_EQ(length, 32u);
    unsigned char kept[32];
    std::memcpy(kept, id, sizeof kept);
    StoreMasterKey(store, bytes(key), key.size());
    StoreSelectCipher(store, kSuite);
    sidCacheStoreServer(store);
    ASSERT_EQ(cache->list(SSL_SESSION_V3).entryCount(), 1);
    sidCacheDeleteEntry(store, kept, sizeof kept, SSL_SESSION_V3);
    EXPECT_EQ(cache->list(SSL_SESSION_V3).entryCount(), 0);
    DestroySSLSession(store, 1);
    delete cache;
    EXPECT_GE(memory.freedCount(), 3u);
    EXPECT_FALSE(memory.freedHolding(key));
}

TEST(SSLSessionWipe, ByteFormForTheApplicationHoldsNoKey)
{
    static int puts = 0;
    static std::string seen;
    trv_sid_cache_callbacks callbacks = {};
    callbacks.put = [](const trv_sid_cache_data* data, const unsigned char*, int, int) {
        ++puts;
        seen.assign(reinterpret_cast<const char*>(data->data), data->length);
    };
    const std::string key = masterKey();
    SSLSIDCache cache(100, 16, 100, 16);
    ASSERT_EQ(cache.setCallBack(&callbacks, 101), 0);
    SSLSession session(SSL_SESSION_V3, kAddress, 4, kAddress, 200);
    session.setMasterKey(bytes(key), key.size());
    session.setSelectCipher(kSuite);
    trvtest::RecordingTrvMemory memory;
    cache.putSession(session, SSL_SESSION_V3);
    EXPECT_EQ(puts, 1);
    EXPECT_NE(seen.find(key), std::string::npos) << "the form carries the key";
    EXPECT_EQ(memory.freedCount(), 1u);
    EXPECT_FALSE(memory.freedHolding(key));
}
