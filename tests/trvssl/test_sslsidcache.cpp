// The session-ID cache over an injected clock: lifetimes and sweeps, list
// sizes and full lists (also the example server's, against openssl),
// server lookups by exact ID and peer, client lookups by address and their
// recovery, deletion, and an application's cache whose answers are checked
// before anything is resumed.
#include "envsetting.h"
#include "serverfixtures.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcache.h"
#include "sslsidcachecalls.h"
#include "trvbase.h"
#include "trvprocess.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

const unsigned char kSuite[2] = {0x00, 0x0A};
const unsigned char kKind[3] = {0x07, 0x00, 0xC0};
const uint32_t kStart = 1000000;

// A connection's store, freed with the session it holds.
class Store {
public:
    Store(SSLSIDCache& cache, uint32_t address)
        : m_store(static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr)))
    {
        m_store->cache = &cache;
        std::memcpy(m_store->peerAddress, &address, 4);
    }
    ~Store() { DestroySSLSession(m_store, 1); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    SSLSessionStore* operator->() const { return m_store; }
    SSLSessionStore* get() const { return m_store; }

    // A server's lookup of an offered ID; the ID the store then holds.
    Bytes serve(const Bytes& offered, int32_t type = SSL_SESSION_V3)
    {
        unsigned int n = 0;
        const unsigned char* id = sidCacheLookup(1, m_store, &n, offered.data(), offered.size(), type);
        return id != nullptr ? Bytes(id, id + n) : Bytes();
    }
    // A full server handshake: a new session, completed and stored.
    Bytes serveNew(int32_t type = SSL_SESSION_V3)
    {
        const Bytes id = serve({}, type);
        complete(type);
        sidCacheStoreServer(m_store);
        return id;
    }
    void complete(int32_t type)
    {
        if (type == SSL_SESSION_V2)
            StoreCipherKind(m_store, kKind);
        else
            StoreSelectCipher(m_store, kSuite);
    }

private:
    SSLSessionStore* m_store;
};

uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
}

const uint32_t kPeer = address(192, 0, 2, 1);

struct Clocked {
    Clocked(uint32_t v3Timeout, uint32_t v3Size, uint32_t v2Timeout, uint32_t v2Size)
        : cache(v3Timeout, v3Size, v2Timeout, v2Size, [this] { return now.load(); })
    {
    }
    std::atomic<uint32_t> now{kStart};
    SSLSIDCache cache;
};

}  // namespace

TEST(SSLSessionCache, ListSizes)
{
    struct Case {
        uint32_t size;
        uint32_t buckets;
    };
    for (const Case& c : {Case{1000, 512}, Case{512, 512}, Case{1, 1}, Case{0, 0}, Case{3, 2}}) {
        const SSLSessionList list(c.size);
        EXPECT_EQ(list.bucketCount(), c.buckets) << c.size;
    }
    Clocked full(100, 1000, 100, 0);
    for (int i = 0; i < 513; ++i) {
        Store s(full.cache, kPeer);
        s.serveNew();
        EXPECT_EQ(s->mayStore, 1) << i;
    }
    EXPECT_EQ(full.cache.list(SSL_SESSION_V3).entryCount(), 512) << "the list counts as full at 512";

    Store none(full.cache, kPeer);
    none.serveNew(SSL_SESSION_V2);
    EXPECT_EQ(none->mayStore, 0);
    EXPECT_EQ(full.cache.list(SSL_SESSION_V2).entryCount(), 0) << "size 0 keeps nothing";
}

// A full list drops its oldest sessions for new ones, on both sides: after
// twice as many handshakes as it holds, the newest resume and the oldest
// don't, until they expire.  It is not swept for being full.
TEST(SSLSessionCache, FullListKeepsTheNewest)
{
    for (uint32_t size : {1u, 8u, 512u}) {
        Clocked c(100, size, 100, size);
        c.now = kStart + 50;
        std::vector<Bytes> ids;
        for (uint32_t i = 0; i < 2 * size; ++i) {
            Store server(c.cache, kPeer);
            ids.push_back(server.serveNew());
            Store client(c.cache, address(i & 0xFF, i >> 8, 2, 1));
            sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V2);
            client.complete(SSL_SESSION_V2);
            sidCacheStoreServer(client.get(), ids.back().data(), 16);
        }
        c.now = kStart + 149;
        for (uint32_t i = 0; i < 2 * size; ++i) {
            const bool newest = i >= size;
            Store server(c.cache, kPeer);
            EXPECT_EQ(server.serve(ids[i]) == ids[i], newest) << size << " server " << i;
            Store client(c.cache, address(i & 0xFF, i >> 8, 2, 1));
            sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V2);
            EXPECT_EQ(client->newSession, newest ? 0 : 1) << size << " client " << i;
        }
        for (int32_t type : {SSL_SESSION_V3, SSL_SESSION_V2})
            EXPECT_EQ(c.cache.list(type).entryCount(), static_cast<int32_t>(size)) << size << " type " << type;
        c.now = kStart + 151;
        Store late(c.cache, kPeer);
        late.serve({});
        EXPECT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), static_cast<int32_t>(size))
            << size << ": a full list waits for its sweep time";
        EXPECT_NE(late.serve(ids.back()), ids.back()) << size << ": expired";
    }
}

// The example server with room for four sessions, after many more full
// handshakes by s_time: s_client's next session is stored and resumed.
TEST(SSLSessionCache, ServerWithAFullListResumesOpensslClient)
{
    ssltest::PeerIdentities& ids = ssltest::PeerIdentities::get();
    trvtest::PeerServer server(ssltest::exampleServer({"-echo"}), ids.file("server-smallcache.log"), 20,
                               {"TRV_V3_SIDCACHE_SIZE=4"});
    ASSERT_TRUE(server.listening()) << server.log();
    const std::vector<std::string> peer = {"-connect", "127.0.0.1:" + std::to_string(server.port()), "-tls1",
                                           "-cipher", "NULL-SHA:@SECLEVEL=0"};
    std::vector<std::string> time = {"openssl", "s_time", "-new", "-time", "1"};
    time.insert(time.end(), peer.begin(), peer.end());
    const trvtest::ProgramResult full = trvtest::runProgram(time, "", "", 30);
    ASSERT_EQ(full.status, 0) << full.out << full.err;
    EXPECT_GT(std::atoi(full.out.substr(full.out.rfind("\n", full.out.find(" connections in")) + 1).c_str()), 8)
        << full.out;
    std::vector<std::string> client = {"openssl", "s_client", "-reconnect", "-CAfile", ids.ca.root.certPEM};
    client.insert(client.end(), peer.begin(), peer.end());
    const trvtest::ProgramResult r = trvtest::runProgram(client, "again\n", "\nagain");
    size_t reused = 0;
    for (size_t at = r.out.find("Reused, "); at != std::string::npos; at = r.out.find("Reused, ", at + 1))
        ++reused;
    EXPECT_EQ(reused, 5u) << r.out << server.log();
}

TEST(SSLSessionCache, SizeFromTheEnvironment)
{
    const SessionCacheInfo info = {100, 86400, 256, 512};
    struct Case {
        const char* value;
        uint32_t buckets;
    };
    for (const Case& c : {Case{"64", 64}, Case{"abc", 512}, Case{"-5", 512}, Case{"64x", 512}, Case{"", 512},
                          Case{"99999999999", 512}}) {
        trvtest::EnvSetting size("TRV_V3_SIDCACHE_SIZE", c.value);
        std::unique_ptr<SSLSIDCache> cache(CreateSIDCache(info));
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->list(SSL_SESSION_V3).bucketCount(), c.buckets) << '"' << c.value << '"';
        EXPECT_EQ(cache->list(SSL_SESSION_V2).bucketCount(), 256u);
    }
}

TEST(SSLSessionCache, LifetimeEndsAtTheTimeout)
{
    Clocked c(86400, 64, 100, 64);
    Store first(c.cache, kPeer);
    const Bytes id = first.serveNew(SSL_SESSION_V2);
    ASSERT_EQ(id.size(), 16u);
    for (auto [later, resumed] : {std::make_pair(99u, true), std::make_pair(100u, false)}) {
        Store again(c.cache, kPeer);
        c.now = kStart + later;
        EXPECT_EQ(again.serve(id, SSL_SESSION_V2) == id, resumed) << later;
        EXPECT_EQ(again->newSession, resumed ? 0 : 1) << later;
    }
    EXPECT_EQ(c.cache.list(SSL_SESSION_V2).entryCount(), 0) << "the expired session was deleted";
}

// Sweeps cut expired sessions once the next sweep time has passed; that
// time moves by one timeout per sweep.
TEST(SSLSessionCache, SweepRemovesExpiredSessions)
{
    Clocked c(100, 64, 100, 64);
    for (int i = 0; i < 5; ++i) {
        Store s(c.cache, kPeer);
        s.serveNew();
    }
    c.now = kStart + 60;
    Store young(c.cache, kPeer);
    young.serveNew();
    ASSERT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), 6);
    c.now = kStart + 101;
    Store probe(c.cache, kPeer);
    probe.serve({});
    EXPECT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), 1);
}

TEST(SSLSessionCache, ServerIdsNameProcessPeerTimeAndCounter)
{
    Clocked c(100, 64, 100, 64);
    Store a(c.cache, kPeer), b(c.cache, kPeer);
    const Bytes first = a.serve({}), second = b.serve({});
    ASSERT_EQ(first.size(), 32u);
    uint32_t pid = 0, peer = 0, time = 0, n1 = 0, n2 = 0;
    std::memcpy(&pid, first.data(), 4);
    std::memcpy(&peer, first.data() + 4, 4);
    std::memcpy(&time, first.data() + 24, 4);
    std::memcpy(&n1, first.data() + 28, 4);
    std::memcpy(&n2, second.data() + 28, 4);
    EXPECT_EQ(pid, trv_getpid());
    EXPECT_EQ(peer, kPeer);
    EXPECT_EQ(time, kStart);
    EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 24), Bytes(16, 'X'));
    EXPECT_EQ(n2, n1 + 1);
    Store v2(c.cache, kPeer);
    EXPECT_EQ(v2.serve({}, SSL_SESSION_V2).size(), 16u);
}

// Only exactly the stored ID from the same peer resumes: a prefix, a longer
// ID and another address do not, and a session offered from another
// address is deleted.  One bucket, so that only the comparison decides.
TEST(SSLSessionCache, ServerResumesExactIdsFromTheSamePeer)
{
    Clocked c(100, 1, 100, 1);
    Store first(c.cache, kPeer);
    const Bytes id = first.serveNew();
    Bytes longer = id;
    longer.push_back(0);
    for (const Bytes& offered : {Bytes(id.begin(), id.begin() + 1), Bytes(id.begin(), id.begin() + 4),
                                 Bytes(id.begin(), id.begin() + 31), longer}) {
        Store s(c.cache, kPeer);
        EXPECT_NE(s.serve(offered), id) << offered.size();
        EXPECT_EQ(s->newSession, 1);
    }
    EXPECT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), 1);
    Store same(c.cache, kPeer);
    EXPECT_EQ(same.serve(id), id);
    EXPECT_EQ(same->newSession, 0);

    Store other(c.cache, address(198, 51, 100, 9));
    EXPECT_NE(other.serve(id), id);
    EXPECT_EQ(other->newSession, 1);
    EXPECT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), 0) << "offered from elsewhere: deleted";
}

TEST(SSLSessionCache, ClientFindsItsServerByAddress)
{
    Clocked c(100, 64, 100, 64);
    const Bytes serverId = fromHex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    {
        Store client(c.cache, kPeer);
        unsigned int n = 99;
        sidCacheLookup(0, client.get(), &n, nullptr, 0, SSL_SESSION_V3);
        EXPECT_EQ(n, 0u) << "a new client session has no ID yet";
        EXPECT_EQ(client->newSession, 1);
        sidCacheRecover(client.get(), serverId.data(), serverId.size());
        client.complete(SSL_SESSION_V3);
        sidCacheStoreServer(client.get(), serverId.data(), serverId.size());
    }
    Store again(c.cache, kPeer);
    unsigned int n = 0;
    const unsigned char* id = sidCacheLookup(0, again.get(), &n, nullptr, 0, SSL_SESSION_V3);
    ASSERT_EQ(n, 32u);
    EXPECT_EQ(Bytes(id, id + n), serverId);
    EXPECT_EQ(again->newSession, 0);
    // The server answers with another ID: the resumed session is dropped.
    const Bytes fresh(32, 0x77);
    sidCacheRecover(again.get(), fresh.data(), fresh.size());
    EXPECT_EQ(again->newSession, 1);
    EXPECT_EQ(again->mayStore, 1);
    ASSERT_NE(GetSessionID(again.get(), &n), nullptr);
    EXPECT_EQ(Bytes(GetSessionID(again.get(), &n), GetSessionID(again.get(), &n) + n), fresh);
}

// An SSL 2.0 client keeps its resumed session when SERVER-HELLO says hit.
TEST(SSLSessionCache, SslV2ClientRecoveryFollowsTheHitFlag)
{
    Clocked c(100, 64, 100, 64);
    const Bytes serverId(16, 0x42);
    {
        Store client(c.cache, kPeer);
        sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V2);
        client.complete(SSL_SESSION_V2);
        sidCacheStoreServer(client.get(), serverId.data(), serverId.size());
    }
    for (int hit : {1, 0}) {
        Store client(c.cache, kPeer);
        sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V2);
        ASSERT_EQ(client->newSession, 0);
        client->sessionIdHit = hit;
        sidCacheRecover(client.get(), nullptr, 0);
        EXPECT_EQ(client->newSession, hit ? 0 : 1);
    }
}

// Deleting by address empties the address's whole bucket: two servers whose
// addresses share a bucket of two both lose their sessions.
TEST(SSLSessionCache, DeleteByAddressEmptiesTheBucket)
{
    Clocked c(100, 2, 100, 2);
    for (uint32_t peer : {address(192, 0, 2, 2), address(198, 51, 100, 4)}) {
        Store client(c.cache, peer);
        sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V3);
        client.complete(SSL_SESSION_V3);
        const Bytes id(32, static_cast<unsigned char>(peer));
        sidCacheStoreServer(client.get(), id.data(), id.size());
    }
    ASSERT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), 2);
    Store stepUp(c.cache, address(192, 0, 2, 2));
    sidCacheDeleteEntry(stepUp.get(), SSL_SESSION_V3);
    EXPECT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), 0);
}

namespace {

// An application's cache: one entry, recording the calls it gets.
struct AppCache {
    static AppCache* current;
    Bytes stored, storedKey, lastKey;
    int32_t lastKeyLength = 0, lastType = 0;
    int gets = 0, puts = 0, removes = 0, frees = 0;
    Bytes answer;  // what get hands back (the stored form unless set)
    trv_sid_cache_data out = {};

    static trv_sid_cache_callbacks callbacks()
    {
        trv_sid_cache_callbacks cb = {};
        cb.get = [](const unsigned char* key, int32_t length, int32_t type) -> trv_sid_cache_data* {
            AppCache& a = *current;
            ++a.gets;
            a.lastKey.assign(key, key + length);
            a.lastKeyLength = length;
            a.lastType = type;
            const Bytes& form = a.answer.empty() ? a.stored : a.answer;
            if (form.empty())
                return nullptr;
            a.out.length = static_cast<uint32_t>(form.size());
            a.out.data = const_cast<unsigned char*>(form.data());
            return &a.out;
        };
        cb.put = [](const trv_sid_cache_data* d, const unsigned char* key, int32_t length, int32_t) {
            ++current->puts;
            current->stored.assign(d->data, d->data + d->length);
            current->storedKey.assign(key, key + length);
        };
        cb.remove = [](const unsigned char*, int32_t, int32_t) { ++current->removes; };
        cb.free = [](trv_sid_cache_data*) { ++current->frees; };
        return cb;
    }
};
AppCache* AppCache::current = nullptr;

// A cache with an application's cache installed.
class SSLApplicationCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppCache::current = &app;
        const trv_sid_cache_callbacks cb = AppCache::callbacks();
        ASSERT_EQ(sidCacheUserSet(&c.cache, &cb, 101), 0);
    }
    Clocked c{100, 64, 100, 64};
    AppCache app;
};

}  // namespace

TEST_F(SSLApplicationCache, CarriesTheByteForm)
{

    Store incomplete(c.cache, kPeer);
    incomplete.serve({}, SSL_SESSION_V2);
    sidCacheStoreServer(incomplete.get());
    EXPECT_EQ(app.puts, 0) << "no cipher recorded: nothing stored";

    Store first(c.cache, kPeer);
    const Bytes id = first.serveNew(SSL_SESSION_V2);
    ASSERT_EQ(app.puts, 1);
    EXPECT_EQ(app.storedKey, [&] { Bytes k = id; k.resize(32, 0); return k; }());

    Store again(c.cache, kPeer);
    EXPECT_EQ(again.serve(id, SSL_SESSION_V2), id);
    EXPECT_EQ(again->newSession, 0);
    EXPECT_EQ(app.lastKeyLength, 32);
    EXPECT_EQ(app.lastType, SSL_SESSION_V2);
    EXPECT_EQ(Bytes(app.lastKey.begin() + 16, app.lastKey.end()), Bytes(16, 0));
    EXPECT_EQ(app.frees, app.gets) << "every answer goes back to free";

    const int gets = app.gets;
    Store client(c.cache, kPeer);
    sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V2);
    EXPECT_EQ(app.gets, gets) << "a client's lookup by address never asks the application";
}

// Answers from an application's cache are hostile: a short or damaged form,
// an ID over 32 bytes, or a session under another ID is a miss.
TEST_F(SSLApplicationCache, DamagedAnswersAreMisses)
{
    Store first(c.cache, kPeer);
    const Bytes id = first.serveNew();
    const Bytes good = app.stored;

    Bytes longId = good;
    longId[0] = 33;
    Bytes overrun = good;
    overrun[4 + 32 + 4 + 4 + 48] = 0x40;
    Store other(c.cache, kPeer);
    const Bytes otherForm = (other.serveNew(), app.stored);
    const Bytes answers[] = {Bytes(good.begin(), good.begin() + 50), longId, overrun, otherForm};
    for (const Bytes& answer : answers) {
        app.answer = answer;
        Store s(c.cache, kPeer);
        EXPECT_NE(s.serve(id), id);
        EXPECT_EQ(s->newSession, 1);
    }
    Bytes offered = id;
    offered.push_back(0x01);
    app.answer = good;
    Store s(c.cache, kPeer);
    EXPECT_NE(s.serve(offered), id) << "a 33-byte offer against a stored 32-byte ID";
}

// Many handshakes at once on one cache: each server thread stores its
// sessions, finds each of them again and deletes every second one; as
// clients the same threads share more servers than their small list holds,
// all in one bucket, so that their stores, lookups and bucket deletions
// meet there and most stores also drop the bucket's oldest session.
TEST(SSLSessionCacheThreads, StoreFindAndDeleteFromManyThreads)
{
    const int threads = 16, perThread = 10000, servers = 256, clientSize = 64;
    Clocked c(86400, 1 << 18, 86400, clientSize);
    std::atomic<int> misses{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const uint32_t peer = address(10, t, i >> 8, i & 0xFF);
                Store server(c.cache, peer);
                const Bytes id = server.serveNew();
                Store again(c.cache, peer);
                if (again.serve(id) != id)
                    ++misses;
                if (i % 2 == 0)
                    sidCacheDeleteEntry(again.get(), id.data(), id.size(), SSL_SESSION_V3);

                Store client(c.cache, address(192, 0, 2, i % servers));
                sidCacheLookup(0, client.get(), nullptr, nullptr, 0, SSL_SESSION_V2);
                client.complete(SSL_SESSION_V2);
                sidCacheStoreServer(client.get(), id.data(), 16);
                if (i % 100 == 0)
                    sidCacheDeleteEntry(client.get(), SSL_SESSION_V2);
            }
        });
    }
    for (std::thread& t : running)
        t.join();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(c.cache.list(SSL_SESSION_V3).entryCount(), threads * perThread / 2);
    EXPECT_GE(c.cache.list(SSL_SESSION_V2).entryCount(), clientSize - threads);
    EXPECT_LE(c.cache.list(SSL_SESSION_V2).entryCount(), clientSize + threads);
    Store client(c.cache, address(192, 0, 2, 0));
    sidCacheDeleteEntry(client.get(), SSL_SESSION_V2);
    EXPECT_EQ(c.cache.list(SSL_SESSION_V2).entryCount(), 0);
}
