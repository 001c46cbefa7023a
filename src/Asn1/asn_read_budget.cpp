#include "asn_read_budget.h"

#include "asn_codes.h"

__thread asn_read_budget* asn_read_budget::s_running = nullptr;
alignas(64) std::atomic<unsigned> asn_read_budget::s_reads_running{0};
std::atomic<unsigned> asn_read_budget::s_spent_reads{0};

unsigned long asn_read_budget::limit_for(unsigned long n)
{
    if (n > (ULONG_MAX - ASN_READ_COST_CONSTANT) / ASN_READ_COST_FACTOR)
        return ULONG_MAX;
    return ASN_READ_COST_FACTOR * n + ASN_READ_COST_CONSTANT;
}

void asn_read_budget::begin(unsigned long input_length)
{
    asn_read_budget*& running = s_running;
    if (running)
        return;
    m_outermost = true;
    m_limit = limit_for(input_length);
    const unsigned long top = m_limit < static_cast<unsigned long>(LONG_MAX / 2) ? m_limit : LONG_MAX / 2;
    m_fast_top = static_cast<long>(top - ASN_READ_BLOCK_OVERHEAD);
    running = this;
    s_reads_running.fetch_add(1, std::memory_order_relaxed);
}

void asn_read_budget::end()
{
    if (m_exhausted)
        s_spent_reads.fetch_sub(1, std::memory_order_relaxed);
    s_reads_running.fetch_sub(1, std::memory_order_relaxed);
    s_running = nullptr;
}

void asn_read_budget::charge_near_limit(unsigned long n)
{
    const unsigned long cost = n < LONG_MAX - ASN_READ_BLOCK_OVERHEAD ? n + ASN_READ_BLOCK_OVERHEAD : LONG_MAX;
    if (m_held > 0 && cost > static_cast<unsigned long>(LONG_MAX - m_held)) {
        spend();
        return;
    }
    m_held += static_cast<long>(cost);
    if (m_held > m_peak)
        m_peak = m_held;
    if (static_cast<unsigned long>(m_peak) > m_limit)
        spend();
}

void asn_read_budget::spend()
{
    if (m_exhausted)
        return;
    m_exhausted = true;
    s_spent_reads.fetch_add(1, std::memory_order_relaxed);
}

int asn_read_budget::result(int rc) const
{
    return (m_outermost && m_exhausted) ? ASN_INVALID_ENCODING : rc;
}
