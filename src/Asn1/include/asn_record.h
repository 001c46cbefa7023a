/*
 * What the record types (certificates, CRLs, requests, keys) share:
 * registering their members in DER order.
 */
#ifndef ASN_RECORD_H
#define ASN_RECORD_H

#include "asn_composite.h"

// Registers the members of a record in the order of its ASN.1 definition,
// which is the order they are read and written in.
template <class... Members>
void asn_register_members(asn_composite& record, Members&... members)
{
    record.reserve_children(record.get_child_count() + static_cast<int>(sizeof...(members)));
    (record.register_child(&members), ...);
}

#endif
