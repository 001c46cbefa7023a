#include "asn_integer.h"

#include <cstdint>

asn_integer::asn_integer(security_t sec)
    : asn_primitive(sec), m_contents(sec), m_value(0), m_fits(true)
{
    init_identifier(2, ASN_UNIVERSAL);
    set_type_name("INTEGER");
}

asn_integer::~asn_integer() = default;

void asn_integer::compute_long_view()
{
    if (m_contents.length() > 4) {
        m_fits = false;
        return;
    }
    m_fits = true;
    const unsigned char* bytes = m_contents.data();
    int32_t v = 0;
    for (unsigned long i = 0; i < m_contents.length(); ++i) {
        const uint32_t byte = bytes[i];
        v = (i == 0 && (byte & 0x80)) ? static_cast<int32_t>(byte) - 256
                                      : static_cast<int32_t>((static_cast<uint32_t>(v) << 8) | byte);
    }
    m_value = v;
}

int asn_integer::decode_value(r_buffer_t& view, unsigned long length)
{
    m_contents.assign(view.data, length);
    view.skip(length);
    compute_long_view();
    return 0;
}

int asn_integer::encode_value(buffer_t& buffer) const
{
    buffer.append(m_contents.data(), m_contents.length());
    return 0;
}

void asn_integer::set_default_value(asn_object* value)
{
    asn_primitive::set_default_value(value);
}

void asn_integer::set_secure(security_t sec)
{
    asn_primitive::set_secure(sec);
    m_contents.set_security(sec);
}

const asn_integer* asn_integer::source() const
{
    return is_present() ? this : default_as<asn_integer>();
}

int asn_integer::get_value(long& value) const
{
    const asn_integer* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    if (!from->m_fits)
        return ASN_VALUE_OVERFLOW;
    value = from->m_value;
    return 0;
}

int asn_integer::get_value(const unsigned char*& bytes, unsigned long& length) const
{
    const asn_integer* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    bytes = from->m_contents.data();
    length = from->m_contents.length();
    return 0;
}

int asn_integer::set_value(long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        return ASN_VALUE_OVERFLOW;
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    const uint32_t bits = static_cast<uint32_t>(value);
    const bool negative = value < 0;
    const unsigned char skip = negative ? 0xFF : 0x00;
    int first = 0;
    while (first < 4 && static_cast<unsigned char>(bits >> (8 * (3 - first))) == skip)
        ++first;
    unsigned char out[5];
    unsigned long n = 0;
    if (first == 4) {
        out[n++] = skip;
    } else {
        const unsigned char lead = static_cast<unsigned char>(bits >> (8 * (3 - first)));
        if (!negative && (lead & 0x80))
            out[n++] = 0x00;
        if (negative && !(lead & 0x80))
            out[n++] = 0xFF;
        for (int i = first; i < 4; ++i)
            out[n++] = static_cast<unsigned char>(bits >> (8 * (3 - i)));
    }
    m_contents.assign(out, n);
    m_value = static_cast<int32_t>(value);
    m_fits = true;
    set_value_valid();
    return 0;
}

int asn_integer::set_value(const unsigned char* bytes, unsigned long length)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_contents.assign(bytes, length);
    compute_long_view();
    set_value_valid();
    return 0;
}

int asn_integer::set_default_value(long value)
{
    return install_default<asn_integer>(value);
}

int asn_integer::set_default_value(const unsigned char* bytes, unsigned long length)
{
    return install_default<asn_integer>(bytes, length);
}
