/*
 * Keeps the position, counters and clock reading that the checks of one path share. Positions run
 * from 1 to the length, and the self-issued flags are stored one index lower. Both policy counters
 * start at length + 1, past the last position, and can only fall. The self-issued flags have to be
 * set before the counting methods are asked, as these read them on each call.
 */
#include "trvchainstate.h"

#include "trvexception.h"
#include "trvvaltime.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "valnative/src/trvchainstate";

// Runs in the initialiser of m_length, the first member declared, so a bad n is rejected before it
// sizes m_selfIssued.
int64_t checkedLength(int64_t n)
{
    if (n < 1)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return n;
}

}  // namespace

TRVChainState::TRVChainState(int64_t n)
    : m_length(checkedLength(n)),
      m_position(1),
      m_permitted(1),
      m_excluded(0),
      m_initialPolicies(1),
      m_acceptablePolicies(1),
      m_explicitPolicySet(0),
      m_explicitPolicy(n + 1),
      m_policyMappingSet(0),
      m_policyMapping(n + 1),
      m_validPolicies(1),
      m_selfIssued(static_cast<size_t>(n), false)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVChainState::ctor");
}

TRVChainState::~TRVChainState() {}

int64_t TRVChainState::setPosition(int64_t p)
{
    if (p >= 1 && p <= m_length)
        m_position = p;
    return m_position;
}

void TRVChainState::setSelfIssued(int64_t p)
{
    if (p >= 1 && p <= m_length)
        m_selfIssued[static_cast<size_t>(p - 1)] = true;
}

int64_t TRVChainState::getIssuersBelow() const
{
    int64_t count = 0;
    // Leaves out both ends: at position 2 of 5 it looks at 3 and 4, and a self-issued 3 gives 1.
    for (int64_t q = m_position + 1; q < m_length; ++q)
        count += m_selfIssued[static_cast<size_t>(q - 1)] ? 0 : 1;
    return count;
}

int64_t TRVChainState::countedPosition(int64_t n) const
{
    int64_t q = m_position;
    for (int64_t counted = 0; counted < n; ) {
        if (++q > m_length)
            return m_length + 1;
        // The last position counts even if self-issued. From position 2 of 5 with 3 self-issued, n
        // = 1 gives 4, n = 2 gives 5 and n = 3 gives 6.
        if (q == m_length || !m_selfIssued[static_cast<size_t>(q - 1)])
            ++counted;
    }
    return q;
}

bool TRVChainState::havePermittedConstraints() const
{
    return !m_permitted.unboundedConstraints() && m_permitted.haveConstraints();
}

bool TRVChainState::haveExcludedConstraints() const
{
    return m_excluded.haveConstraints() != 0;
}

void TRVChainState::updateExplicitPolicyState(int64_t v)
{
    if (v < m_explicitPolicy)
        m_explicitPolicy = v;
    m_explicitPolicySet = 1;
}

void TRVChainState::updatePolicyMappingState(int64_t v)
{
    if (v < m_policyMapping)
        m_policyMapping = v;
    m_policyMappingSet = 1;
}

bool TRVChainState::isExplicitPolicyRequired() const
{
    return m_explicitPolicySet && m_explicitPolicy <= m_position;
}

bool TRVChainState::isPolicyMappingAllowed() const
{
    return !(m_policyMappingSet && m_position >= m_policyMapping);
}

int64_t TRVChainState::now()
{
    if (!m_haveNow) {
        m_now = validationNow();
        m_haveNow = true;
    }
    return m_now;
}
