// SSLSessionList: the sessions of one type in a power-of-two number of
// buckets, each a chain (newest first) guarded by its own source lock.  The
// list owns its sessions and hands out copies made under the lock, so no
// caller ever holds a pointer into it.
#ifndef SSLSESSIONLIST_H
#define SSLSESSIONLIST_H

#include "trvmutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

class SSLSession;

// One bucket: its lock and the first session of its chain.
struct HashRecord {
    // A lock that cannot be made is traced and raised.
    HashRecord();
    // Destroys the chain.
    ~HashRecord();
    HashRecord(const HashRecord&) = delete;
    HashRecord& operator=(const HashRecord&) = delete;

    TRVMutex lock;
    SSLSession* head = nullptr;
};

class SSLSessionList
{
public:
    // bucketCount is the highest power of two not above size (0 keeps
    // nothing).
    explicit SSLSessionList(uint32_t size);

    uint32_t bucketCount() const { return m_bucketCount; }
    int32_t entryCount() const { return m_entryCount.load(); }
    bool isFull() const { return static_cast<int64_t>(entryCount()) >= static_cast<int64_t>(m_bucketCount); }
    // False for a list without buckets, which keeps no session.
    bool keepsSessions() const { return m_bucketCount != 0; }

    // Bucket keys: the last four bytes of a session ID (false for an ID
    // shorter than four bytes, which has no bucket), or the peer's address;
    // four bytes in the machine's order.
    static bool idKey(const unsigned char* id, uint32_t length, uint32_t& key);
    static uint32_t addressKey(const unsigned char* peerAddress);

    // Puts the session at the head of its bucket; the list owns it from
    // then on (with no buckets it is destroyed).  A full list makes room by
    // destroying the oldest session of that bucket, so the newest sessions
    // stay: server IDs end in a counter, which spreads them evenly over the
    // buckets.  A session whose bucket is empty is taken without making
    // room, which bounds the list at twice its bucket count.
    void addElement(SSLSession* session, uint32_t key);
    // Destroys the first session of the key's bucket with exactly this ID.
    void deleteElement(const unsigned char* id, uint32_t length, uint32_t key);
    // A copy of the first session with exactly this ID, or of the first one
    // from this address; null for none.  Throws std::bad_alloc.
    SSLSession* getElement(const unsigned char* id, uint32_t length) const;
    SSLSession* getElement(const unsigned char* peerAddress) const;
    // Destroys every session of the key's bucket.
    void deleteBucket(uint32_t key);
    // Destroys an unlinked chain, lowering counter (when given) once each.
    static void deleteChain(SSLSession* first, std::atomic<int32_t>* counter);
    // In every bucket, cuts the chain at the first session expired before
    // now and destroys it and all behind it.
    void cleanupExpired(uint32_t now);

private:
    HashRecord& bucket(uint32_t key) const { return m_buckets[key & m_mask]; }
    template <class Match>
    SSLSession* copyFirst(uint32_t key, Match match) const;
    // Takes the chain that unlink cuts from a bucket under its lock and
    // destroys it after.
    template <class Unlink>
    void removeFrom(HashRecord& b, Unlink unlink);
    // Unlinks the last session of a chain; null for an empty chain.
    static SSLSession* cutLast(SSLSession*& head);

    uint32_t m_bucketCount = 0;
    uint32_t m_mask = 0;
    std::unique_ptr<HashRecord[]> m_buckets;
    mutable std::atomic<int32_t> m_entryCount{0};
};

#endif
