/*
 * Holds the state a path validation updates as it moves from certificate to certificate. Both
 * policy tests compare a counter with the current position, so setPosition has to come before
 * them; counters only ever fall.
 */
#include "trvchainstate.h"

#include "trvexception.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "valnative/src/trvchainstate";

int64_t checkedLength(int64_t n)
{
    if (n < 1)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return n;
}

}  // namespace

// m_length is initialised first, so a bad n throws before the rest is built. Both counters start
// one past the last position, 4 for a path of 3.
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
      m_policyMapping(n + 1)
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
    // With the counter at 2, position 2 is still exempt and position 3 is not.
    return m_explicitPolicySet && m_explicitPolicy < m_position;
}

bool TRVChainState::isPolicyMappingAllowed() const
{
    // Bites one position sooner than the explicit-policy test: a counter of 2 already forbids
    // mapping at position 2.
    return !(m_policyMappingSet && m_position >= m_policyMapping);
}
