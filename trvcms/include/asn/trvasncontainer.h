/*
 * TRVASNContainer<T>: a TRVASNObjectContainer whose elements are all of the
 * ASN.1 class T.  It adds the typed forms of the operations its users call;
 * everything else is the untyped container's.
 */
#ifndef TRVASNCONTAINER_H
#define TRVASNCONTAINER_H

#include "trvasnobjectcontainer.h"

template <class T>
class TRVASNContainer : public TRVASNObjectContainer {
public:
    explicit TRVASNContainer(const TRVOwnership& ownership) : TRVASNObjectContainer(ownership) {}
    ~TRVASNContainer() override {}

    int push_back(T* element) { return TRVASNObjectContainer::push_back(element); }
    unsigned int size() const { return TRVASNObjectContainer::size(); }
    T* operator[](unsigned int index)
    {
        return static_cast<T*>(TRVASNObjectContainer::operator[](index));
    }
    const T* operator[](unsigned int index) const
    {
        return static_cast<const T*>(TRVASNObjectContainer::operator[](index));
    }
};

#endif
