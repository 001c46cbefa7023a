/*
 * TRVChainState: what travels down one path while it is validated: its
 * length, the position of the certificate under test (1 is the trust
 * anchor, the length the end entity), the permitted and excluded name
 * states, the initial and acceptable policy sets (both standing for every
 * policy at first), the explicit-policy and policy-mapping counters and
 * the policy mappings of the certificate above.
 *
 * Positions and counters are signed 64-bit values, so values read from a
 * certificate compare without wrapping, however large or negative.
 */
#ifndef TRVCHAINSTATE_H
#define TRVCHAINSTATE_H

#include "trvcertpolicy.h"
#include "trvnamestate.h"

#include <cstdint>

class TRVChainState {
public:
    // A path of n certificates; n below 1 raises TRVException 571002.
    explicit TRVChainState(int64_t n);
    ~TRVChainState();
    TRVChainState(const TRVChainState&) = delete;
    TRVChainState& operator=(const TRVChainState&) = delete;

    // Takes p when 1 <= p <= length; the position afterwards.
    int64_t setPosition(int64_t p);
    int64_t getLength() const { return m_length; }
    int64_t getPosition() const { return m_position; }
    int64_t getRemaining() const { return m_length - m_position; }
    bool isFirst() const { return m_position == 1; }
    bool isLast() const { return m_position == m_length; }

    TRVNameState& getPermittedNames() { return m_permitted; }
    TRVNameState& getExcludedNames() { return m_excluded; }
    bool havePermittedConstraints() const;
    bool haveExcludedConstraints() const;

    TRVPolicySet& getInitialPolicySet() { return m_initialPolicies; }
    TRVPolicySet& getAcceptablePolicySet() { return m_acceptablePolicies; }
    TRVPolicyMap& getPolicyMap() { return m_policyMap; }

    // A counter becomes v when v is smaller; either way its flag is set.
    void updateExplicitPolicyState(int64_t v);
    void updatePolicyMappingState(int64_t v);
    bool isExplicitPolicyRequired() const;
    bool isPolicyMappingAllowed() const;
    int64_t getExplicitPolicyCounter() const { return m_explicitPolicy; }
    int64_t getPolicyMappingCounter() const { return m_policyMapping; }

private:
    int64_t m_length;
    int64_t m_position;
    TRVNameState m_permitted;
    TRVNameState m_excluded;
    TRVPolicySet m_initialPolicies;
    TRVPolicySet m_acceptablePolicies;
    int m_explicitPolicySet;
    int64_t m_explicitPolicy;
    int m_policyMappingSet;
    int64_t m_policyMapping;
    TRVPolicyMap m_policyMap;
};

#endif
