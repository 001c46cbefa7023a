/*
 * TRVASNObjectContainer: an ordered list of ASN.1 objects handed between the
 * key-store, directory and validation frameworks and their plug-ins.
 *
 * Built with OWNERSHIP_OWNED, the container deletes its elements when it is
 * destroyed; an element taken out with erase, pop_front or pop_back belongs
 * to the caller from then on.  Null elements and indexes outside the list
 * are refused through the result (0 or null), never by an exception.  An
 * owning container also refuses an element it already holds, which would
 * otherwise be deleted twice.
 *
 * Containers are not copied: two owning copies would delete the same
 * elements.
 */
#ifndef TRVASNOBJECTCONTAINER_H
#define TRVASNOBJECTCONTAINER_H

#include "trvbase.h"
#include "trvownership.h"

class asn_object;
struct TRVASNObjectList;

class TRV_EXPORT TRVASNObjectContainer {
public:
    explicit TRVASNObjectContainer(const TRVOwnership& ownership);
    virtual ~TRVASNObjectContainer();

    TRVASNObjectContainer(const TRVASNObjectContainer&) = delete;
    TRVASNObjectContainer& operator=(const TRVASNObjectContainer&) = delete;

    // Inserts before the element at index; an index at or past the end
    // fails (push_back appends).
    int insert(unsigned int index, asn_object* element);
    int push_front(asn_object* element);
    int push_back(asn_object* element);

    // Each hands the element to the caller, or answers null.
    asn_object* erase(unsigned int index);
    asn_object* pop_front();
    asn_object* pop_back();

    unsigned int size() const;
    // Whether the elements are deleted with the container: when not, they
    // belong to whoever filled it and outlive what the caller does.
    bool ownsElements() const;
    asn_object* operator[](unsigned int index);
    const asn_object* operator[](unsigned int index) const;
    asn_object* front();
    const asn_object* front() const;
    asn_object* back();
    const asn_object* back() const;

private:
    // Whether element may be added: not null, and not already owned here.
    bool acceptable(const asn_object* element) const;

    TRVASNObjectList* m_list;
};

#endif
