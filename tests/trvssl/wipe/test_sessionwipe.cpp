// No master key is left in a block a session gives back: every block freed
// through trv_free is searched for the key while sessions are destroyed, in
// the connection's store and in the cache, and while a session crosses to
// an application's cache in its byte form.  This program replaces trv_free
// for the whole process.
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcache.h"
#include "sslsidcachecalls.h"
#include "trvbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// The fixture fills this pattern and release() looks for it, so both must use the same 48 bytes.
unsigned char s_key[48];
std::atomic<int> s_freedHolding{0};
std::atomic<int> s_freed{0};

__attribute__((noinline)) void release(void* block)
{
    if (block != nullptr) {
        ++s_freed;
        // The search has to come before the free, while the block may still be read. It covers the
        // usable size, which can exceed the size asked for, so key bytes in the slack count too.
        // Only the whole 48-byte run matches; a partly overwritten key does not.
        if (memmem(block, malloc_usable_size(block), s_key, sizeof s_key) != nullptr)
            ++s_freedHolding;
    }
    std::free(block);
}

const unsigned char kAddress[4] = {10, 0, 0, 7};
const unsigned char kSuite[2] = {0x00, 0x0A};

class SessionWipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bytes run from 0xA0 to 0xCF, all different and none zero, so a zeroed block cannot
        // match.
        for (size_t i = 0; i < sizeof s_key; ++i)
            s_key[i] = static_cast<unsigned char>(0xA0 + i);
        // The counters last for the whole process, so each test starts them again from zero.
        s_freedHolding = 0;
        s_freed = 0;
    }
};

SSLSessionStore* newStore(SSLSIDCache* cache)
{
    auto* store = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
    store->cache = cache;
    std::memcpy(store->peerAddress, kAddress, 4);
    return store;
}

}  // namespace

// It stands outside the unnamed namespace with C linkage so that calls from other object files
// bind to it.
extern "C" void trv_free(void* block, void*)
{
    release(block);
}

TEST_F(SessionWipe, DestroyedSessionHoldsNoKey)
{
    auto* session = new SSLSession(SSL_SESSION_V3);
    session->setMasterKey(s_key, sizeof s_key);
    delete session;
    // Without this count, the check below would also pass if no block ever reached trv_free.
    EXPECT_EQ(s_freed, 1);
    EXPECT_EQ(s_freedHolding, 0);
}

TEST_F(SessionWipe, CachedAndStoredCopiesHoldNoKey)
{
    SSLSIDCache* cache = new SSLSIDCache(100, 16, 100, 16);
    SSLSessionStore* store = newStore(cache);
    unsigned int length = 0;
    const unsigned char* id = sidCacheLookup(1, store, &length, nullptr, 0, SSL_SESSION_V3);
    ASSERT_EQ(length, 32u);
    unsigned char kept[32];
    // The copy keeps the ID usable for the later delete, whatever becomes of the store's own
    // bytes.
    std::memcpy(kept, id, sizeof kept);
    StoreMasterKey(store, s_key, sizeof s_key);
    StoreSelectCipher(store, kSuite);
    sidCacheStoreServer(store);
    ASSERT_EQ(cache->list(SSL_SESSION_V3).entryCount(), 1);
    sidCacheDeleteEntry(store, kept, sizeof kept, SSL_SESSION_V3);
    EXPECT_EQ(cache->list(SSL_SESSION_V3).entryCount(), 0);
    DestroySSLSession(store, 1);
    delete cache;
    EXPECT_GE(s_freed, 3);
    EXPECT_EQ(s_freedHolding, 0);
}

TEST_F(SessionWipe, ByteFormForTheApplicationHoldsNoKey)
{
    // Being static, the counter can be used by a lambda without captures, which converts to a
    // plain function pointer.
    static int puts = 0;
    trv_sid_cache_callbacks callbacks = {};
    callbacks.put = [](const trv_sid_cache_data* data, const unsigned char*, int32_t, int32_t) {
        ++puts;
        EXPECT_NE(memmem(data->data, data->length, s_key, sizeof s_key), nullptr) << "the form carries the key";
    };
    SSLSIDCache cache(100, 16, 100, 16);
    ASSERT_EQ(cache.setCallBack(&callbacks, 101), 0);
    SSLSession session(SSL_SESSION_V3, kAddress, 4, kAddress, 200);
    session.setMasterKey(s_key, sizeof s_key);
    session.setSelectCipher(kSuite);
    cache.putSession(session, SSL_SESSION_V3);
    EXPECT_EQ(puts, 1);
    // The session and the cache are still alive here, so this free came before either destructor.
    EXPECT_EQ(s_freed, 1);
    EXPECT_EQ(s_freedHolding, 0);
}
