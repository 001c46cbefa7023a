/*
 * Spreads sessions over separately locked chains, so threads working in different buckets do not
 * wait for each other. The key's low bits pick the chain, and a session can be found only under
 * the key it was added with. Lookups copy the match while holding the lock; removals unlink under
 * the lock and destroy after releasing it. The entry count spans all buckets without a common
 * lock, so isFull is only a momentary reading.
 */
#include "sslsessionlist.h"

#include "sslsession.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslsessionlist";

uint32_t highestPowerOfTwo(uint32_t size)
{
    uint32_t count = 1;
    // Comparing with size / 2 keeps count from overflowing. For size 100 the limit is 50: count
    // passes 32, becomes 64 and stops.
    while (count <= size / 2)
        count *= 2;
    return size == 0 ? 0 : count;
}

}  // namespace

// The function try block of a constructor rethrows when its handler ends, so the exception still
// reaches the caller after being traced.
HashRecord::HashRecord() try : lock() {
} catch (const TRVException&) {
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kSource, __LINE__, TRVTRACE_SSL, TRVTRACE_EXCEPTION, "Failed to create mutex");
}

HashRecord::~HashRecord()
{
    // No counter is passed: m_entryCount is declared after m_buckets in the list, so it is already
    // gone when the buckets are destroyed.
    SSLSessionList::deleteChain(head, nullptr);
}

SSLSessionList::SSLSessionList(uint32_t size) : m_bucketCount(highestPowerOfTwo(size))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::SSLSessionList");
    if (m_bucketCount == 0)
        return;
    // A power of two less one keeps just the low bits: 8 buckets give mask 7, and key 13 lands in
    // bucket 5.
    m_mask = m_bucketCount - 1;
    m_buckets.reset(new HashRecord[m_bucketCount]);
}

bool SSLSessionList::idKey(const unsigned char* id, uint32_t length, uint32_t& key)
{
    if (id == nullptr || length < sizeof key)
        return false;
    // memcpy is used because these bytes need not be aligned for a uint32_t.
    std::memcpy(&key, id + length - sizeof key, sizeof key);
    return true;
}

uint32_t SSLSessionList::addressKey(const unsigned char* peerAddress)
{
    uint32_t key = 0;
    std::memcpy(&key, peerAddress, sizeof key);
    return key;
}

void SSLSessionList::addElement(SSLSession* session, uint32_t key)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::addElement");
    if (m_bucketCount == 0) {
        delete session;
        return;
    }
    HashRecord& b = bucket(key);
    SSLSession* oldest = nullptr;
    {
        TRVMutexLocker hold(&b.lock);
        if (isFull())
            oldest = cutLast(b.head);
        session->next = b.head;
        b.head = session;
        ++m_entryCount;
    }
    // The evicted session is counted down only here, so the count briefly includes one session
    // that is no longer linked.
    deleteChain(oldest, &m_entryCount);
}

SSLSession* SSLSessionList::cutLast(SSLSession*& head)
{
    if (head == nullptr)
        return nullptr;
    SSLSession** link = &head;
    while ((*link)->next != nullptr)
        link = &(*link)->next;
    SSLSession* last = *link;
    *link = nullptr;
    return last;
}

template <class Unlink>
void SSLSessionList::removeFrom(HashRecord& b, Unlink unlink)
{
    SSLSession* chain = nullptr;
    {
        TRVMutexLocker hold(&b.lock);
        chain = unlink(b.head);
    }
    deleteChain(chain, &m_entryCount);
}

void SSLSessionList::deleteElement(const unsigned char* id, uint32_t length, uint32_t key)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::deleteElement");
    if (m_bucketCount == 0)
        return;
    removeFrom(bucket(key), [&](SSLSession*& head) -> SSLSession* {
        // link addresses the pointer that leads to a session, so the head and a later session are
        // unlinked by the same assignment.
        for (SSLSession** link = &head; *link != nullptr; link = &(*link)->next) {
            if ((*link)->hasSessionID(id, length)) {
                SSLSession* gone = *link;
                *link = gone->next;
                // deleteChain follows next, so without this the sessions still linked behind this
                // one would be destroyed too.
                gone->next = nullptr;
                return gone;
            }
        }
        return nullptr;
    });
}

template <class Match>
SSLSession* SSLSessionList::copyFirst(uint32_t key, Match match) const
{
    if (m_bucketCount == 0)
        return nullptr;
    HashRecord& b = bucket(key);
    // The lock is held until the copy is finished, since another thread could otherwise destroy
    // the session while it is being read.
    TRVMutexLocker hold(&b.lock);
    for (const SSLSession* s = b.head; s != nullptr; s = s->next)
        if (match(*s))
            return new SSLSession(*s);
    return nullptr;
}

SSLSession* SSLSessionList::getElement(const unsigned char* id, uint32_t length) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::getElement(id)");
    uint32_t key = 0;
    if (!idKey(id, length, key))
        return nullptr;
    return copyFirst(key, [&](const SSLSession& s) { return s.hasSessionID(id, length); });
}

SSLSession* SSLSessionList::getElement(const unsigned char* peerAddress) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::getElement(address)");
    return copyFirst(addressKey(peerAddress), [&](const SSLSession& s) {
        // Different addresses can share a bucket, so the key alone does not prove a match.
        return std::memcmp(s.getInetAddr(), peerAddress, 4) == 0;
    });
}

void SSLSessionList::deleteBucket(uint32_t key)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::deleteBucket");
    if (m_bucketCount == 0)
        return;
    removeFrom(bucket(key), [](SSLSession*& head) {
        SSLSession* chain = head;
        head = nullptr;
        return chain;
    });
}

void SSLSessionList::deleteChain(SSLSession* first, std::atomic<int32_t>* counter)
{
    while (first != nullptr) {
        // The link must be read before delete ends the session that holds it.
        SSLSession* next = first->next;
        delete first;
        if (counter != nullptr)
            --*counter;
        first = next;
    }
}

void SSLSessionList::cleanupExpired(uint32_t now)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSessionList::cleanupExpired");
    for (uint32_t i = 0; i < m_bucketCount; ++i) {
        removeFrom(m_buckets[i], [now](SSLSession*& head) -> SSLSession* {
            // Newest first: the expired sessions are the chain's tail.
            for (SSLSession** link = &head; *link != nullptr; link = &(*link)->next) {
                // Sessions behind the first expired one are cut without a test, which relies on
                // expiry times not rising along the chain. With now at 500, an expiry of 499 is
                // cut and one of 500 stays.
                if ((*link)->getTimeGood() < now) {
                    SSLSession* expired = *link;
                    *link = nullptr;
                    return expired;
                }
            }
            return nullptr;
        });
    }
}
