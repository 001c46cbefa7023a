/*
 * TRVNameSet: the names of one name-constraint state.  It owns copies of
 * GeneralName values, ordered by form, then by DER encoding; two names of
 * the same form and encoding are one member.  Besides the names it records
 * the forms that constraints have named, so that a form whose names were
 * all dropped by an intersection still constrains (it then permits nothing
 * of that form).  The unbounded flag stands for "every name"; inserting a
 * name clears it.
 */
#ifndef TRVNAMESET_H
#define TRVNAMESET_H

#include "generalname.h"
#include "trvbuffer.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class TRVNameSet {
public:
    explicit TRVNameSet(int unbounded);
    ~TRVNameSet();
    TRVNameSet(const TRVNameSet&) = delete;
    TRVNameSet& operator=(const TRVNameSet&) = delete;

    int isUnbounded() const { return m_unbounded; }
    void clearUnbounded() { m_unbounded = 0; }
    bool empty() const { return m_names.empty(); }
    size_t size() const { return m_names.size(); }

    // Inserts a copy of the name (made through its DER encoding); false
    // when an equal member was already there.  A name that cannot be
    // encoded raises TRVASNException.
    bool insert(const GeneralName& name);
    // The members of one form, in set order.
    std::vector<const GeneralName*> namesOfForm(int form) const;
    // Replaces the members of one form by copies of the given names.
    void replaceForm(int form, const std::vector<const GeneralName*>& names);

    void constrainForm(int form);
    bool isFormConstrained(int form) const;
    bool anyFormConstrained() const { return m_constrainedForms != 0; }

private:
    typedef std::pair<int, TRVBuffer> Key;
    struct KeyOrder {
        bool operator()(const Key& a, const Key& b) const
        {
            return a.first != b.first ? a.first < b.first : a.second.compare(b.second) < 0;
        }
    };

    std::map<Key, std::unique_ptr<GeneralName>, KeyOrder> m_names;
    int m_unbounded;
    unsigned m_constrainedForms;
};

#endif
