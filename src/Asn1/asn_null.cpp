/*
 * Two elements without a value. asn_null has an identifier and must have empty contents, while
 * asn_nothing takes up no octets at all.
 */
#include "asn_null.h"

asn_null::asn_null(security_t sec) : asn_primitive(sec)
{
    init_identifier(5, ASN_UNIVERSAL);
    set_type_name("NULL");
    set_value_valid();
}

asn_null::~asn_null() = default;

int asn_null::decode_value(r_buffer_t&, unsigned long length)
{
    return length != 0 ? ASN_INVALID_ENCODING : 0;
}

int asn_null::encode_value(buffer_t&) const { return 0; }
int asn_null::is_valid(int) const { return 1; }
// Presence is fixed, so invalidating the object does not make it absent.
int asn_null::is_present() const { return 1; }

asn_nothing::asn_nothing(security_t sec) : asn_primitive(sec)
{
    set_type_name("NOTHING");
}

asn_nothing::~asn_nothing() = default;

int asn_nothing::decode_value(r_buffer_t&, unsigned long) { return 0; }
int asn_nothing::encode_value(buffer_t&) const { return 0; }
int asn_nothing::is_valid(int) const { return 1; }
int asn_nothing::is_present() const { return 1; }
// Succeeds without moving the cursor, so the next element is read from the same place.
int asn_nothing::read(r_buffer_t&) { return 0; }
int asn_nothing::write(buffer_t&) const { return 0; }
