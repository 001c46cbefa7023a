/*
 * Holds an ASN.1 BOOLEAN as an int and converts it to and from its single content octet. A default
 * is kept either in place as an int or as an object left to asn_primitive, and the methods that
 * read the default ask default_in_place() which of the two applies.
 */
#include "asn_boolean.h"

asn_boolean::asn_boolean(security_t sec) : asn_primitive(sec), m_value(0), m_default(0)
{
    init_identifier(1, ASN_UNIVERSAL);
    set_type_name("BOOLEAN");
}

asn_boolean::~asn_boolean() = default;

int asn_boolean::decode_value(r_buffer_t& view, unsigned long length)
{
    if (length != 1)
        return ASN_INVALID_ENCODING;
    m_value = view.data[0] != 0;
    // 0x00 and 0xFF are what the value writes back; any other true octet
    // is kept as read.
    if (m_reading && (view.data[0] == 0x00 || view.data[0] == 0xFF))
        m_encoding_valid = ENCODING_UNCHANGED;
    view.skip(1);
    return 0;
}

int asn_boolean::encode_value(buffer_t& buffer) const
{
    buffer.append(static_cast<unsigned char>(m_value ? 0xFF : 0x00));
    return 0;
}

void asn_boolean::set_default_value(asn_object* value)
{
    asn_primitive::set_default_value(value);
}

asn_object* asn_boolean::get_default_value() const
{
    if (default_in_place())
        return make_default<asn_boolean>(m_default);
    return asn_primitive::get_default_value();
}

int asn_boolean::is_default_value() const
{
    if (!default_in_place())
        return asn_primitive::is_default_value();
    // Any nonzero default, 1 or 5 alike, is compared as the octet 0xFF, the same one encode_value
    // writes for a true value.
    const unsigned char written = m_default ? 0xFF : 0x00;
    return matches_default_in_place(&written, 1);
}

int asn_boolean::get_value(int& value) const
{
    if (!is_present() && default_in_place()) {
        value = m_default;
        return 0;
    }
    const asn_boolean* from = is_present() ? this : default_as<asn_boolean>();
    if (!from)
        return ASN_VALUE_NOT_SET;
    value = from->m_value;
    return 0;
}

int asn_boolean::set_value(int value)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    // Kept as given, not reduced to 0 or 1: after set_value(5), get_value yields 5 while
    // encode_value writes 0xFF.
    m_value = value;
    set_value_valid();
    return 0;
}

int asn_boolean::set_default_value(int value)
{
    hold_default_in_place();
    m_default = value;
    return 0;
}
