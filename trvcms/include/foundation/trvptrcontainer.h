/*
 * TRVPtrContainer: a priority set of pointers that deletes its members when
 * it is destroyed, if and only if its ownership is OWNERSHIP_OWNED at that
 * moment.  Members must have a virtual destructor; null members are skipped.
 *
 * The container itself is not copied: two owning copies would delete the
 * same members.  Assigning a plain set to it through the base replaces the
 * members without deleting the old ones.
 */
#ifndef TRVPTRCONTAINER_H
#define TRVPTRCONTAINER_H

#include "trvownership.h"

template <class S>
class TRVPtrContainer : public S {
public:
    explicit TRVPtrContainer(TRVOwnership ownership) : m_ownership(ownership) {}

    virtual ~TRVPtrContainer()
    {
        if (m_ownership != OWNERSHIP_OWNED)
            return;
        for (typename S::const_iterator it = S::begin(); it != S::end(); ++it)
            delete *it;
    }

    TRVPtrContainer(const TRVPtrContainer&) = delete;
    TRVPtrContainer& operator=(const TRVPtrContainer&) = delete;

    TRVOwnership getOwnership() const { return m_ownership; }
    // Takes effect at destruction.
    void setOwnership(const TRVOwnership& ownership) { m_ownership = ownership; }

private:
    TRVOwnership m_ownership;
};

#endif
