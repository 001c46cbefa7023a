/*
 * What the record types (certificates, CRLs, requests, keys) share:
 * registering their members in DER order.
 */
#ifndef ASN_RECORD_H
#define ASN_RECORD_H

#include "asn_composite.h"
#include "asn_lazy.h"

#include <cstdint>

// A member as registered: the object, or a lazy member's holder marked
// with asn_child_table::kLazy (see asn_lazy.h), and its maker.
inline asn_object* asn_member_address(asn_object& member) { return &member; }
inline asn_lazy_slot::maker_t asn_member_maker(asn_object&) { return nullptr; }
template <class T>
asn_object* asn_member_address(asn_lazy<T>& member)
{
    return reinterpret_cast<asn_object*>(reinterpret_cast<std::uintptr_t>(&member) | asn_child_table::kLazy);
}
template <class T>
asn_lazy_slot::maker_t asn_member_maker(asn_lazy<T>&)
{
    return &asn_lazy<T>::make_object;
}

// Registers the members of a record in the order of its ASN.1 definition,
// which is the order they are read and written in.  The record ends as
// registering them one by one leaves it, with its presence checked once.
template <class... Members>
void asn_register_members(asn_composite& record, Members&... members)
{
    if constexpr (sizeof...(members) > 0) {
        // Constant-initialised: no guard, and safe on any thread.
        static asn_child_table::last_t last{nullptr};
        asn_object* const children[] = {asn_member_address(members)...};
        const asn_lazy_slot::maker_t makers[] = {asn_member_maker(members)...};
        record.register_members(children, static_cast<int>(sizeof...(members)), &last, makers);
    }
}

#endif
