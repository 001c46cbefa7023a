/*
 * TRVChainState: what travels down one path while it is validated: its
 * length, the position of the certificate under test (1 is the trust
 * anchor, the length the end entity), the permitted and excluded name
 * states, the initial and acceptable policy sets (both standing for every
 * policy at first), the explicit-policy and policy-mapping counters and
 * the policy mappings of the certificate above.  It also knows which
 * positions hold self-issued certificates, which RFC 5280 6.1.4 does not
 * count against pathLenConstraint or requireExplicitPolicy, whether the
 * path's revocation is checked, and who can find a list's other signers.
 *
 * Positions and counters are signed 64-bit values, so values read from a
 * certificate compare without wrapping, however large or negative.
 */
#ifndef TRVCHAINSTATE_H
#define TRVCHAINSTATE_H

#include "trvcertpolicy.h"
#include "trvnamestate.h"

#include <cstdint>
#include <vector>

class TRVValSignerSearch;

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

    // Position p (1 <= p <= length) holds a self-issued certificate.
    void setSelfIssued(int64_t p);
    // The certificates between this one and the last that are not
    // self-issued: the CA certificates a pathLenConstraint here counts.
    int64_t getIssuersBelow() const;
    // The position at which n certificates below this one have been
    // counted, each not self-issued or the last; this position for n 0,
    // and length + 1 when the path is too short.
    int64_t countedPosition(int64_t n) const;

    // Some certificate of the path has policy constraints: only then does
    // an explicit policy become required and the valid policies matter.
    bool hasPolicyConstraints() const { return m_policyConstraints; }
    void setHasPolicyConstraints() { m_policyConstraints = true; }
    // Off, no certificate of the path is tested for revocation.
    bool checksRevocation() const { return m_checksRevocation; }
    void setChecksRevocation(bool on) { m_checksRevocation = on; }
    // The instant the whole path is judged at: the clock read when first
    // asked (validationNow), so that no certificate of the path is judged
    // a second later than another.
    int64_t now();
    // Null when no one looks for a list's other signers.
    TRVValSignerSearch* getSignerSearch() const { return m_signers; }
    void setSignerSearch(TRVValSignerSearch* signers) { m_signers = signers; }

    TRVNameState& getPermittedNames() { return m_permitted; }
    TRVNameState& getExcludedNames() { return m_excluded; }
    bool havePermittedConstraints() const;
    bool haveExcludedConstraints() const;

    TRVPolicySet& getInitialPolicySet() { return m_initialPolicies; }
    TRVPolicySet& getAcceptablePolicySet() { return m_acceptablePolicies; }
    TRVPolicyMap& getPolicyMap() { return m_policyMap; }
    // The policies every certificate below the trust anchor has asserted
    // so far, mapped as the certificates above map them: the level of RFC
    // 5280's valid policy tree reached, every policy at first.
    TRVPolicySet& getValidPolicies() { return m_validPolicies; }

    // A counter becomes v when v is smaller; either way its flag is set.
    void updateExplicitPolicyState(int64_t v);
    void updatePolicyMappingState(int64_t v);
    // From the explicit-policy counter's position on (RFC 5280 6.1.4 (h),
    // (i) and 6.1.5 (a): the end entity counts too).
    bool isExplicitPolicyRequired() const;
    bool isPolicyMappingAllowed() const;
    int64_t getExplicitPolicyCounter() const { return m_explicitPolicy; }
    int64_t getPolicyMappingCounter() const { return m_policyMapping; }

private:
    int64_t m_length;
    int64_t m_position;
    int64_t m_now = 0;
    bool m_haveNow = false;
    TRVNameState m_permitted;
    TRVNameState m_excluded;
    TRVPolicySet m_initialPolicies;
    TRVPolicySet m_acceptablePolicies;
    int m_explicitPolicySet;
    int64_t m_explicitPolicy;
    int m_policyMappingSet;
    int64_t m_policyMapping;
    TRVPolicyMap m_policyMap;
    TRVPolicySet m_validPolicies;
    std::vector<bool> m_selfIssued;   // by position - 1
    bool m_policyConstraints = false;
    bool m_checksRevocation = true;
    TRVValSignerSearch* m_signers = nullptr;
};

#endif
