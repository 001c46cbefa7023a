/*
 * TRVPrioritySet: an ordered set of pointers whose order of insertion is
 * their priority, highest first.  Equality is pointer identity unless Eq
 * says otherwise, so two distinct objects equal in content are both kept.
 * The set never deletes what its members point to (TRVPtrContainer does,
 * when it owns them).
 */
#ifndef TRVPRIORITYSET_H
#define TRVPRIORITYSET_H

#include <deque>
#include <functional>

template <class T, class Eq = std::equal_to<T> >
class TRVPrioritySet {
public:
    typedef typename std::deque<T>::const_iterator const_iterator;

    TRVPrioritySet() {}
    ~TRVPrioritySet() {}

    // Same pointers, same order; the pointed-to objects are not copied.
    TRVPrioritySet(const TRVPrioritySet&) = default;
    TRVPrioritySet& operator=(const TRVPrioritySet&) = default;

    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }

    const_iterator find(const T& value) const
    {
        const_iterator it = m_elements.begin();
        while (it != m_elements.end() && !m_equal(*it, value))
            ++it;
        return it;
    }

    // Appends at the lowest priority; a member already present keeps its place.
    void insert(const T& value)
    {
        if (find(value) == end())
            m_elements.push_back(value);
    }

private:
    std::deque<T> m_elements;
    Eq m_equal;
};

#endif
