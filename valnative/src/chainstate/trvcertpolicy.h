/*
 * Certificate policies of a chain: TRVCertPolicy, one policy identifier
 * held as its arcs; TRVPolicySet, a set of policies or, with its
 * any-policy flag, every policy; TRVPolicyMap, the issuer-domain policies
 * of one certificate's mappings with their subject-domain policies; and
 * unionMap, which adds the mapped policies to a set.
 *
 * Arcs are kept at the runtime's width (64 bits), so that two policies
 * whose arcs differ only above 32 bits stay different.
 */
#ifndef TRVCERTPOLICY_H
#define TRVCERTPOLICY_H

#include "asn_oid.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class TRVCertPolicy {
public:
    // Arcs that cannot be read raise TRVASNException with the runtime's code.
    explicit TRVCertPolicy(const asn_oid& identifier);
    explicit TRVCertPolicy(const std::vector<uint64_t>& arcs) : m_arcs(arcs) {}

    // Arc by arc; a prefix comes before the longer sequence.
    bool operator<(const TRVCertPolicy& other) const { return m_arcs < other.m_arcs; }
    bool operator==(const TRVCertPolicy& other) const { return m_arcs == other.m_arcs; }
    const std::vector<uint64_t>& arcs() const { return m_arcs; }

private:
    std::vector<uint64_t> m_arcs;
};

class TRVPolicySet {
public:
    explicit TRVPolicySet(int any = 0) : m_any(any) {}

    // The set then stands for exactly its members.
    void insert(const TRVCertPolicy& policy);
    bool any() const { return m_any != 0; }
    bool empty() const { return !m_any && m_members.empty(); }
    bool contains(const TRVCertPolicy& policy) const { return m_members.count(policy) != 0; }
    const std::set<TRVCertPolicy>& members() const { return m_members; }

    // Narrows this set to what other also stands for; 1 unless this is
    // empty afterwards.
    int intersect(const TRVPolicySet& other);
    // Whether a and b stand for a policy in common.
    static bool intersects(const TRVPolicySet& a, const TRVPolicySet& b);

private:
    std::set<TRVCertPolicy> m_members;
    int m_any;
};

typedef std::map<TRVCertPolicy, TRVPolicySet> TRVPolicyMap;

// Each member of set that the map maps gains the policies it maps to; a set
// standing for every policy is left alone.
void unionMap(TRVPolicySet& set, const TRVPolicyMap& map);
// RFC 5280 6.1.4 (b): each member of set that the map maps is replaced by
// the policies it maps to, or dropped when mapping is not allowed; a set
// standing for every policy is left alone.
void replaceMapped(TRVPolicySet& set, const TRVPolicyMap& map, bool allowed);

#endif
