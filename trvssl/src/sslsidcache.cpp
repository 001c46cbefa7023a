/*
 * Decides for a connection whether an earlier session is resumed or a new one begun, and files
 * finished sessions for later. getSessionData prepares the store, recoverSessionData adjusts it to
 * the ID that came back, and storeSessionDataServer keeps a copy if the session is new, storable
 * and complete. In the lists, server sessions are keyed by ID and client sessions by peer address,
 * so a session must be stored, sought and deleted by the same kind of key. With
 * m_useApplicationCache set, lookups by ID, storing and deletion by ID go to the callbacks
 * instead.
 */
#include "sslsidcache.h"

#include "sslhelpers.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "trvbase.h"
#include "trvprocess.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

namespace {

const char kSource[] = "trvssl/src/sslsidcache";
const uint32_t kKeyLength = 32;
const uint32_t kV2IdLength = 16;
const uint32_t kV3IdLength = 32;

// Taken and raised in one step for every server session ID of the process.
std::atomic<uint32_t> s_sessionIdCounter{0};

uint32_t saturatingAdd(uint32_t a, uint32_t b)
{
    // The test is made by subtraction because the sum itself could wrap. With a = 0xFFFFFFF0 and b
    // = 0x20 a wrapped sum would be 0x10, a time long past; the result stays at the maximum
    // instead.
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

unsigned char* putNative32(unsigned char* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

// The application cache's key: the ID (at most 32 bytes) in 32 zero bytes.
struct CacheKey {
    CacheKey(const unsigned char* id, uint32_t length)
    {
        // A 16-byte ID fills bytes 0 to 15 and leaves 16 to 31 zero. IDs that differ only in
        // trailing zeros therefore share a key, which is why getSessionData compares the ID of
        // what comes back.
        if (id != nullptr)
            std::memcpy(bytes, id, std::min(length, kKeyLength));
    }
    unsigned char bytes[kKeyLength] = {};
};

}  // namespace

// Builds the ID from process ID, address, time and counter, four bytes each, which makes the 16
// bytes of SSL 2.0. Other types get 16 filler bytes after the address, for 32. The caller's buffer
// must have room for the length returned.
uint32_t SetNewSessionID(unsigned char* id, int32_t sessionType, const unsigned char* peerAddress, uint32_t now)
{
    const uint32_t length = sessionType == SSL_SESSION_V2 ? kV2IdLength : kV3IdLength;
    unsigned char* at = putNative32(id, trv_getpid());
    std::memcpy(at, peerAddress, 4);
    at += 4;
    if (length == kV3IdLength) {
        std::memset(at, 'X', 16);
        at += 16;
    }
    at = putNative32(at, now);
    // fetch_add gives each caller its own value, so IDs made by several threads in the same second
    // differ. These last four bytes are also the bucket key: counters 8, 9 and 10 go to buckets 0,
    // 1 and 2 of eight.
    putNative32(at, s_sessionIdCounter.fetch_add(1));
    return length;
}

uint32_t SSLSIDCache::systemTime()
{
    const std::time_t now = std::time(nullptr);
    // std::time reports failure as -1, which becomes 0 here.
    if (now < 0)
        return 0;
    // Comparing in 64 bits before narrowing keeps a later time from wrapping round to an early
    // one.
    return static_cast<uint64_t>(now) > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                            : static_cast<uint32_t>(now);
}

// The first sweep falls due one timeout after construction, as no session stored from now on can
// expire earlier.
SSLSIDCache::TypeCache::TypeCache(uint32_t t, uint32_t size, uint32_t now)
    : list(size), timeout(t), nextCleanup(saturatingAdd(now, t))
{
}

// Both type caches read the clock while being built, so m_clock must be declared ahead of them in
// the class: members are initialised in declaration order.
SSLSIDCache::SSLSIDCache(uint32_t v3Timeout, uint32_t v3Size, uint32_t v2Timeout, uint32_t v2Size, Clock clock)
    : m_clock(std::move(clock)), m_v3(v3Timeout, v3Size, m_clock()), m_v2(v2Timeout, v2Size, m_clock())
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::SSLSIDCache");
}

int SSLSIDCache::setCallBack(const trv_sid_cache_callbacks* callbacks, int32_t id)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::setCallBack");
    m_useApplicationCache = id;
    if (id == 0)
        return 0;
    if (callbacks == nullptr)
        return -1;
    // The callback table is copied, so the caller's structure need not outlive this call.
    m_callbacks = *callbacks;
    return 0;
}

uint32_t SSLSIDCache::expiryFrom(uint32_t now, int32_t sessionType) const
{
    // With now 1000 and a timeout of 300 the expiry is 1300. Lookups demand a time below it, so
    // 1299 is the last second in which the session can be resumed.
    return saturatingAdd(now, byType(sessionType).timeout);
}

// A full list makes room for a new session itself, so only a list that
// keeps nothing refuses one.
bool SSLSIDCache::mayStoreNew(int32_t sessionType) const
{
    return m_useApplicationCache != 0 || byType(sessionType).list.keepsSessions();
}

void SSLSIDCache::cleanupCache(int32_t sessionType, uint32_t now)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::cleanupCache");
    TypeCache& t = byType(sessionType);
    // The application looks after its own cache. With timeout 0 a session's expiry equals its
    // creation time, so lookups already refuse it without a sweep.
    if (m_useApplicationCache != 0 || t.timeout == 0)
        return;
    // A full list is no reason to sweep: storing drops the oldest session
    // of a bucket, and lookups test the expiry time themselves.
    if (!(t.nextCleanup.load() < now))
        return;
    bool sweep = false;
    // The guard only picks the one thread that moves the next sweep time.
    if (t.cleanupGuard.fetch_add(1) == 0) {
        const uint32_t next = t.nextCleanup.load();
        // The time is tested again because another thread may have moved it between the first test
        // and taking the guard.
        if (next < now) {
            // The step starts from the old due time, not from now. With next 1000, timeout 100 and
            // now 1150 it becomes 1100, so the following call sweeps again.
            t.nextCleanup = saturatingAdd(next, t.timeout);
            sweep = true;
        }
    }
    // Threads that lost the guard raised it too, so each one lowers it again.
    t.cleanupGuard.fetch_sub(1);
    // Sweeping happens outside the guard, since the buckets have their own locks.
    if (sweep)
        t.list.cleanupExpired(now);
}

void SSLSIDCache::resume(SSLSessionStore& store, SSLSession* session) const
{
    // The store takes ownership of session and its former session is destroyed, so the two must
    // not be the same object.
    store.newSession = 0;
    delete store.session;
    store.session = session;
}

void SSLSIDCache::beginNew(SSLSessionStore& store, int32_t sessionType, const unsigned char* peerAddress,
                           uint32_t now)
{
    store.newSession = 1;
    store.mayStore = mayStoreNew(sessionType) ? 1 : 0;
    unsigned char id[kV3IdLength];
    const uint32_t length = SetNewSessionID(id, sessionType, peerAddress, now);
    // A session already attached is kept and only given the new ID; otherwise the store gets a
    // fresh one that it owns.
    if (store.session != nullptr)
        store.session->setSessionID(id, length);
    else
        store.session = new SSLSession(sessionType, id, length, peerAddress, expiryFrom(now, sessionType));
}

void SSLSIDCache::getSessionData(SSLSessionStore* store, const unsigned char* id, uint32_t length,
                                 const unsigned char* peerAddress, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::getSessionData(id)");
    const uint32_t now = m_clock();
    store->sessionType = sessionType;
    cleanupCache(sessionType, now);
    std::unique_ptr<SSLSession> found;
    // No offered ID is longer than 32 bytes; an application's answer must
    // name exactly the offered ID.
    if (id != nullptr && length != 0 && length <= SSLSession::MAX_ID) {
        // Both sources hand over a session of the caller's own, so found can be changed or dropped
        // without touching the cache.
        found.reset(m_useApplicationCache != 0 ? getSession(id, length, sessionType)
                                               : byType(sessionType).list.getElement(id, length));
        if (found && !found->hasSessionID(id, length))
            found.reset();
    }
    if (found) {
        // An unexpired session is resumed only for the address it was made with.
        if (now < found->getTimeGood() && std::memcmp(found->getInetAddr(), peerAddress, 4) == 0) {
            resume(*store, found.release());
            return;
        }
        // An expired session, or one offered from another address, leaves the cache, and the
        // connection continues with a new session.
        deleteEntry(id, length, sessionType);
        found.reset();
    }
    beginNew(*store, sessionType, peerAddress, now);
}

void SSLSIDCache::getSessionData(SSLSessionStore* store, const unsigned char* peerAddress, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::getSessionData(address)");
    const uint32_t now = m_clock();
    store->sessionType = sessionType;
    cleanupCache(sessionType, now);
    SSLSessionList& list = byType(sessionType).list;
    // This lookup uses the list even when an application cache is set, because the callbacks are
    // asked by ID and only an address is known here.
    std::unique_ptr<SSLSession> found(list.getElement(peerAddress));
    if (found && now < found->getTimeGood()) {
        resume(*store, found.release());
        return;
    }
    // The session was filed under its address, so that key must be used here; a key taken from the
    // ID could lead to another bucket.
    if (found)
        list.deleteElement(found->getSessionID(), found->getSessionIDLen(), SSLSessionList::addressKey(peerAddress));
    store->newSession = 1;
    store->mayStore = list.keepsSessions() ? 1 : 0;
    // The new session is built before the old one is deleted, so a failed allocation leaves
    // store->session pointing at a live object. It has no ID yet; recoverSessionData or
    // storeSessionDataServer can supply one.
    found.reset(new SSLSession(sessionType, nullptr, 0, peerAddress, expiryFrom(now, sessionType)));
    delete store->session;
    store->session = found.release();
}

void SSLSIDCache::recoverSessionData(SSLSessionStore* store, const unsigned char* id, uint32_t length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::recoverSessionData");
    SSLSession* session = store->session;
    if (session == nullptr)
        return;
    const int32_t type = store->sessionType;
    if (store->newSession == 0) {
        // SSL 2.0 signals resumption by a flag, so the ID is not compared; for other types
        // resumption shows in the same ID coming back.
        const bool kept = type == SSL_SESSION_V2 ? store->sessionIdHit != 0
                                                 : id != nullptr && length != 0 && session->hasSessionID(id, length);
        if (kept)
            return;
        delete session;
        // Clearing the pointer matters because the allocation below can throw, and the store would
        // otherwise keep a deleted session.
        store->session = nullptr;
        store->newSession = 1;
        store->mayStore = 1;
        store->session = new SSLSession(type, id, length, store->peerAddress, expiryFrom(m_clock(), type));
        return;
    }
    // A new session takes the ID it is given; without one it keeps what it has.
    if (id != nullptr && length != 0)
        session->setSessionID(id, length);
}

void SSLSIDCache::storeCopy(const SSLSession& session, int32_t sessionType, uint32_t key)
{
    // The key serves only the lists, since putSession builds its own from the session's ID. The
    // list takes ownership of the copy, and the store's session stays with the connection.
    if (m_useApplicationCache != 0)
        putSession(session, sessionType);
    else
        byType(sessionType).list.addElement(new SSLSession(session), key);
}

void SSLSIDCache::storeSessionDataServer(SSLSessionStore* store)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::storeSessionDataServer");
    const SSLSession* session = store->session;
    uint32_t key = 0;
    // A resumed session is not filed again. idKey also rejects IDs under four bytes, and that
    // applies to the application cache as well, although the key itself is unused there.
    if (store->newSession == 0 || store->mayStore == 0 || session == nullptr || session->isComplete() == 0 ||
        !SSLSessionList::idKey(session->getSessionID(), session->getSessionIDLen(), key))
        return;
    storeCopy(*session, store->sessionType, key);
}

void SSLSIDCache::storeSessionDataServer(SSLSessionStore* store, const unsigned char* id, uint32_t length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::storeSessionDataServer(client)");
    SSLSession* session = store->session;
    if (session == nullptr)
        return;
    // The ID is recorded before the tests below, so the connection's session has it even when
    // nothing is stored.
    if (store->sessionType == SSL_SESSION_V2)
        session->setSessionID(id, length);
    if (store->newSession == 0 || store->mayStore == 0 || session->isComplete() == 0)
        return;
    // Filing by address is what lets the lookup by address find the session for the next
    // connection to the same peer.
    storeCopy(*session, store->sessionType, SSLSessionList::addressKey(store->peerAddress));
}

void SSLSIDCache::deleteEntry(const unsigned char* id, uint32_t length, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::deleteEntry(id)");
    uint32_t key = 0;
    if (m_useApplicationCache != 0)
        deleteSession(id, length, sessionType);
    else if (SSLSessionList::idKey(id, length, key))
        byType(sessionType).list.deleteElement(id, length, key);
}

void SSLSIDCache::deleteEntry(const unsigned char* peerAddress, int32_t sessionType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::deleteEntry(address)");
    // The whole bucket is emptied, so sessions of other addresses that share it go too and those
    // peers need a full handshake next time.
    if (m_useApplicationCache == 0)
        byType(sessionType).list.deleteBucket(SSLSessionList::addressKey(peerAddress));
}

SSLSession* SSLSIDCache::getSession(const unsigned char* id, uint32_t length, int32_t sessionType) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::getSession");
    if (m_callbacks.get == nullptr)
        return nullptr;
    const CacheKey key(id, length);
    trv_sid_cache_data* data = m_callbacks.get(key.bytes, kKeyLength, sessionType);
    if (data == nullptr)
        return nullptr;
    std::unique_ptr<SSLSession> session;
    try {
        if (data->length != 0 && data->data != nullptr) {
            // The byte form has no session type, so it is supplied here before reading. Bytes that
            // readBuffer rejects count as no session.
            session.reset(new SSLSession(sessionType));
            if (session->readBuffer(data->data, data->length) == 0)
                session.reset();
        }
    } catch (...) {
        // The block belongs to the application and must go back through its free callback on this
        // path as well, before the exception continues.
        if (m_callbacks.free != nullptr)
            m_callbacks.free(data);
        throw;
    }
    // readBuffer has copied what it needs, so the block can be returned before the session is
    // handed out.
    if (m_callbacks.free != nullptr)
        m_callbacks.free(data);
    return session.release();
}

void SSLSIDCache::putSession(const SSLSession& session, int32_t sessionType) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::putSession");
    const uint32_t length = session.getDataLen();
    if (length == 0 || m_callbacks.put == nullptr)
        return;
    void* bytes = trv_malloc(length, nullptr);
    // Running out of memory only means the session is not cached; the connection itself is
    // unaffected.
    if (bytes == nullptr)
        return;
    trv_sid_cache_data data = {length, static_cast<unsigned char*>(bytes)};
    session.writeBuffer(data.data, length);
    const CacheKey key(session.getSessionID(), session.getSessionIDLen());
    // data and its bytes last only for this call, so the application has to copy whatever it
    // keeps.
    m_callbacks.put(&data, key.bytes, kKeyLength, sessionType);
    // The byte form holds the master secret.
    S_Zfree(&bytes, length);
}

void SSLSIDCache::deleteSession(const unsigned char* id, uint32_t length, int32_t sessionType) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSIDCache::deleteSession");
    if (m_callbacks.remove == nullptr)
        return;
    // The key is padded exactly as in getSession and putSession, so all three callbacks name a
    // session by the same 32 bytes.
    const CacheKey key(id, length);
    m_callbacks.remove(key.bytes, kKeyLength, sessionType);
}
