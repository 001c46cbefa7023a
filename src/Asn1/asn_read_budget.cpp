#include "asn_read_budget.h"

#include "asn_codes.h"

#include <climits>

namespace {

// The outermost read of this thread, held on its stack.
thread_local asn_read_budget* t_running = nullptr;

}  // namespace

unsigned long asn_read_budget::limit_for(unsigned long n)
{
    if (n > (ULONG_MAX - ASN_READ_COST_CONSTANT) / ASN_READ_COST_FACTOR)
        return ULONG_MAX;
    return ASN_READ_COST_FACTOR * n + ASN_READ_COST_CONSTANT;
}

asn_read_budget::asn_read_budget(unsigned long input_length)
    : m_limit(limit_for(input_length)), m_held(0), m_peak(0), m_outermost(t_running == nullptr),
      m_exhausted(false)
{
    if (m_outermost)
        t_running = this;
}

asn_read_budget::~asn_read_budget()
{
    if (m_outermost)
        t_running = nullptr;
}

void asn_read_budget::charge(unsigned long n)
{
    asn_read_budget* budget = t_running;
    if (!budget)
        return;
    const unsigned long cost = n < LONG_MAX - ASN_READ_BLOCK_OVERHEAD ? n + ASN_READ_BLOCK_OVERHEAD : LONG_MAX;
    if (budget->m_held > 0 && cost > static_cast<unsigned long>(LONG_MAX - budget->m_held)) {
        budget->m_exhausted = true;
        return;
    }
    budget->m_held += static_cast<long>(cost);
    if (budget->m_held > 0 && static_cast<unsigned long>(budget->m_held) > budget->m_peak)
        budget->m_peak = static_cast<unsigned long>(budget->m_held);
    if (budget->m_peak > budget->m_limit)
        budget->m_exhausted = true;
}

void asn_read_budget::credit(unsigned long n)
{
    asn_read_budget* budget = t_running;
    if (!budget || n >= static_cast<unsigned long>(LONG_MAX) / 2)
        return;
    budget->m_held -= static_cast<long>(n + ASN_READ_BLOCK_OVERHEAD);
}

bool asn_read_budget::exhausted()
{
    const asn_read_budget* budget = t_running;
    return budget && budget->m_exhausted;
}

int asn_read_budget::result(int rc) const
{
    return (m_outermost && m_exhausted) ? ASN_INVALID_ENCODING : rc;
}
