/*
 * TRVNameState: one name-constraint state of a chain, the permitted names
 * (created unbounded: everything is permitted) or the excluded names
 * (created empty), with the matching rules of each name form (RFC 5280
 * 4.2.1.10).
 *
 * Forms are the selection index of GeneralName: 0 rfc822Name, 1 dNSName,
 * 2 directoryName, 4 uniformResourceIdentifier and 5 iPAddress are
 * supported; a constraint of another form raises TRVVALException 571004.
 * Matchers return 1 for a match, else 0.
 */
#ifndef TRVNAMESTATE_H
#define TRVNAMESTATE_H

#include "generalsubtrees.h"
#include "trvnameset.h"

#include <memory>

class TRVNameState {
public:
    explicit TRVNameState(int unbounded);
    ~TRVNameState();
    TRVNameState(const TRVNameState&) = delete;
    TRVNameState& operator=(const TRVNameState&) = delete;

    // Unbounded, or holding names or a constrained form.
    int haveConstraints() const;
    int unboundedConstraints() const;

    // Permitted: every name of a form no constraint has named, and every
    // name that matches one of the constraints of its form.
    int isPermitted(const GeneralName& name) const;
    // Excluded: a name that matches one member of its form.
    int isExcluded(const GeneralName& name) const;

    // Adds the subtrees' base names (not to an unbounded state).
    void unionWith(const GeneralSubtrees& subtrees);
    // Narrows the state form by form: a form the subtrees do not name keeps
    // its names; a form not yet constrained takes the subtrees' bases;
    // otherwise, of each pair of a member and a base of the form, the one
    // lying within the other stays.
    void intersectWith(const GeneralSubtrees& subtrees);

    const TRVNameSet& names() const { return *m_set; }

    static int patternMatches(const GeneralName& name, const GeneralName& constraint);
    static int matchRFC822(const GeneralName& name, const GeneralName& constraint);
    static int matchDNS(const GeneralName& name, const GeneralName& constraint);
    static int matchDN(const GeneralName& name, const GeneralName& constraint);
    static int matchURI(const GeneralName& name, const GeneralName& constraint);
    static int matchIPAddress(const GeneralName& name, const GeneralName& constraint);
    // value matches constraint: equal, or (constraint starting with ".")
    // a strictly longer value ending in the constraint; letter case aside.
    static int matchPattern(const unsigned char* value, size_t valueLength, const unsigned char* constraint,
                            size_t constraintLength);
    // The first n characters of a and b are equal without regard to case.
    static int strnIA5cmp(const unsigned char* a, const unsigned char* b, size_t n);

private:
    // The constraint inner names a part of what the constraint outer names.
    static int liesWithin(const GeneralName& inner, const GeneralName& outer);

    std::unique_ptr<TRVNameSet> m_set;
};

#endif
