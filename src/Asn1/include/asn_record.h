/*
 * What the record types (certificates, CRLs, requests, keys) share:
 * registering their members in DER order.
 */
#ifndef ASN_RECORD_H
#define ASN_RECORD_H

#include "asn_composite.h"

// Registers the members of a record in the order of its ASN.1 definition,
// which is the order they are read and written in.  The record ends as
// registering them one by one leaves it, with its presence checked once.
template <class... Members>
void asn_register_members(asn_composite& record, Members&... members)
{
    if constexpr (sizeof...(members) > 0) {
        // Constant-initialised: no guard, and safe on any thread.
        static asn_child_table::last_t last{nullptr};
        asn_object* const children[] = {static_cast<asn_object*>(&members)...};
        record.register_members(children, static_cast<int>(sizeof...(members)), &last);
    }
}

#endif
