/*
 * asn_lazy<T>: a record member made only when something needs it.
 *
 * An OPTIONAL member that is usually absent, or a CHOICE alternative that is
 * usually not chosen, costs a whole object in every record that holds it (a
 * CRL's entries each carry an extension list and a GeneralizedTime they
 * rarely use).  Held as asn_lazy<T>, the member is a pointer until the first
 * access through -> or *, or until a read finds its element; a member never
 * made reads and writes as the fresh object would (absent).  Making it is
 * safe from several threads at once, so a const record shared between
 * threads may be asked about it.
 *
 * The record registers the holder in place of the member
 * (asn_register_members), and the composite makes the member when it reads
 * its element or when a caller asks for it by index.
 */
#ifndef ASN_LAZY_H
#define ASN_LAZY_H

#include "asn_memory.h"

#include <atomic>
#include <cstdint>

class asn_object;

// The holder's state: the member once made; until then its composite, with
// bit 0 set, and bit 1 when the member is made OPTIONAL.
class asn_lazy_slot {
public:
    typedef asn_object* (*maker_t)(security_t sec);

    // As for asn_object (whose own copy throws first): records stay as
    // copyable in name as they were, and are never copied.
    asn_lazy_slot(const asn_lazy_slot&);              // throws "Can't copy asn_objects"
    asn_lazy_slot& operator=(const asn_lazy_slot&);   // throws "Can't assign asn_objects"

    // Null while the member is not made.
    asn_object* made() const
    {
        const std::uintptr_t s = m_state.load(std::memory_order_acquire);
        return (s & kUnmade) ? nullptr : reinterpret_cast<asn_object*>(s);
    }
    // The member, made by `maker` if it is not yet (throws on no memory).
    asn_object* make(maker_t maker) const;
    // The composite that registers the holder (before the member is made).
    void attach(asn_object* parent);

protected:
    explicit asn_lazy_slot(int optional)
        : m_state(kUnmade | (optional ? kOptional : 0))
    {
    }
    ~asn_lazy_slot();

private:
    static const std::uintptr_t kUnmade = 1, kOptional = 2;
    mutable std::atomic<std::uintptr_t> m_state;
};

template <class T>
class asn_lazy : public asn_lazy_slot {
public:
    // optional: the member is made OPTIONAL (set_optional(1)).
    explicit asn_lazy(int optional = 0) : asn_lazy_slot(optional) {}

    T* operator->() const { return &object(); }
    T& operator*() const { return object(); }
    T* get_made() const { return static_cast<T*>(made()); }

    static asn_object* make_object(security_t sec) { return new T(sec); }

private:
    T& object() const { return *static_cast<T*>(make(&make_object)); }
};

#endif
