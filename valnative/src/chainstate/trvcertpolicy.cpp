/*
 * Does the set arithmetic on certificate policies. A set is either a list of members or, with its
 * flag on, every policy, so the operations on whole sets settle the flag before they look at
 * members. insert clears the flag, which is why the two mapping functions return early for an
 * any-policy set.
 */
#include "trvcertpolicy.h"

#include "trvasnexception.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "valnative/src/trvcertpolicy";

std::vector<uint64_t> arcsOf(const asn_oid& identifier)
{
    const unsigned long* arcs = nullptr;
    unsigned count = 0;
    const int rc = identifier.get_value(arcs, count);
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
    return std::vector<uint64_t>(arcs, arcs + count);
}

}  // namespace

TRVCertPolicy::TRVCertPolicy(const asn_oid& identifier) : m_arcs(arcsOf(identifier))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVCertPolicy::ctor");
}

void TRVPolicySet::insert(const TRVCertPolicy& policy)
{
    m_members.insert(policy);
    m_any = 0;
}

int TRVPolicySet::intersect(const TRVPolicySet& other)
{
    if (other.any())
        return empty() ? 0 : 1;
    if (any()) {
        *this = other;
        return empty() ? 0 : 1;
    }
    // erase returns the next iterator, so removal does not break the walk: {1, 2} narrowed by {2,
    // 3} leaves {2} and returns 1.
    for (auto it = m_members.begin(); it != m_members.end();)
        it = other.contains(*it) ? std::next(it) : m_members.erase(it);
    return empty() ? 0 : 1;
}

bool TRVPolicySet::intersects(const TRVPolicySet& a, const TRVPolicySet& b)
{
    if (a.any())
        return !b.empty();
    if (b.any())
        return !a.empty();
    for (const TRVCertPolicy& p : a.members())
        if (b.contains(p))
            return true;
    return false;
}

void unionMap(TRVPolicySet& set, const TRVPolicyMap& map)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "unionMap");
    if (set.any() || map.empty())
        return;
    for (const auto& entry : map)
        if (set.contains(entry.first))
            for (const TRVCertPolicy& p : entry.second.members())
                set.insert(p);
}

void replaceMapped(TRVPolicySet& set, const TRVPolicyMap& map, bool allowed)
{
    if (set.any())
        return;
    // Collected apart from set, so a policy just mapped is not mapped again: with 1 to 2 and 2 to
    // 3, {1, 2} becomes {2, 3}, or empty when mapping is not allowed.
    TRVPolicySet mapped(0);
    for (const TRVCertPolicy& p : set.members()) {
        const auto entry = map.find(p);
        if (entry == map.end())
            mapped.insert(p);
        else if (allowed)
            for (const TRVCertPolicy& q : entry->second.members())
                mapped.insert(q);
    }
    set = mapped;
}
