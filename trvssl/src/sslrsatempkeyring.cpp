/*
 * Hands out a temporary key pair and renews it once stale. current() checks the age under the
 * mutex, generates unlocked, then locks again and installs its pair only if m_current is
 * unchanged; otherwise the fresh pair is dropped.
 */
#include "sslrsatempkeyring.h"

#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/sslkey";

}  // namespace

TRVRSATempKeyRing::TRVRSATempKeyRing(const TRVKRYAlgorithmFactory* factory, int bits, Clock clock)
    : m_factory(factory), m_bits(bits), m_clock(std::move(clock)),
      m_current(std::make_shared<TRVRSATempKeyPair>(factory, bits)), m_born(m_clock())
{
}

std::shared_ptr<TRVRSATempKeyPair> TRVRSATempKeyRing::current()
{
    const long now = m_clock();
    std::shared_ptr<TRVRSATempKeyPair> seen;
    {
        TRVMutexLocker locked(&m_mutex);
        if (!isStale(now))
            return m_current;
        // Holding this share keeps the old pair's address from being reused, so the comparison
        // below is reliable.
        seen = m_current;
    }
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVRSATempKeyRing::current(renew)");
    std::shared_ptr<TRVRSATempKeyPair> fresh = std::make_shared<TRVRSATempKeyPair>(m_factory, m_bits);
    TRVMutexLocker locked(&m_mutex);
    // Another connection may have renewed it meanwhile.
    if (m_current == seen) {
        m_previous = std::move(m_current);
        m_current = std::move(fresh);
        // The time was read before generation, so the pair's age includes the time spent making
        // it.
        m_born = now;
    }
    return m_current;
}

std::pair<std::shared_ptr<TRVRSATempKeyPair>, std::shared_ptr<TRVRSATempKeyPair> > TRVRSATempKeyRing::inUse() const
{
    TRVMutexLocker locked(&m_mutex);
    return std::make_pair(m_current, m_previous);
}
