/*
 * Holds an INTEGER as its two's complement contents octets, so values of any length can be read
 * and written back unchanged. Conversion to and from long covers 32 bits only. A short default is
 * kept as octets inside the object, a longer one as a separate object; both get_value forms find
 * the octets to use through source().
 */
#include "asn_integer.h"

#include <string.h>   // explicit_bzero

#include <cstdint>
#include <cstring>

namespace {

// The contents octets of a 32-bit value, in the fewest octets.
unsigned long minimal_octets(int32_t value, unsigned char (&out)[4])
{
    // For 128, the octets 00 00 00 80 lose two zeros but keep the third, since 80 alone would read
    // as -128; the result is 00 80. For -128, FF FF FF 80 shrinks to 80. The last octet always
    // stays, so zero gives one octet.
    const uint32_t bits = static_cast<uint32_t>(value);
    int first = 0;
    // A leading octet may go when it only repeats the sign of the next.
    while (first < 3) {
        const unsigned char lead = static_cast<unsigned char>(bits >> (8 * (3 - first)));
        const unsigned char next = static_cast<unsigned char>(bits >> (8 * (2 - first)));
        if (!((lead == 0x00 && !(next & 0x80)) || (lead == 0xFF && (next & 0x80))))
            break;
        ++first;
    }
    unsigned long n = 0;
    for (int i = first; i < 4; ++i)
        out[n++] = static_cast<unsigned char>(bits >> (8 * (3 - i)));
    return n;
}

// The two's complement value of up to four contents octets; no octets read
// as zero.
int32_t value_of(const unsigned char* bytes, unsigned long length)
{
    int32_t v = 0;
    for (unsigned long i = 0; i < length; ++i) {
        const uint32_t byte = bytes[i];
        // Only the first octet carries the sign. FF 7F starts as -1 and becomes -129 after the
        // second octet; the shift is done unsigned because v may be negative.
        v = (i == 0 && (byte & 0x80)) ? static_cast<int32_t>(byte) - 256
                                      : static_cast<int32_t>((static_cast<uint32_t>(v) << 8) | byte);
    }
    return v;
}

}  // namespace

asn_integer::asn_integer(security_t sec)
    : asn_primitive(sec), m_contents(sec), m_default{}, m_default_length(0)
{
    init_identifier(2, ASN_UNIVERSAL);
    set_type_name("INTEGER");
}

asn_integer::~asn_integer()
{
    // The in-place default is a plain array, so a sensitive one has to be wiped here.
    if (get_security() == ASN_SENSITIVE)
        explicit_bzero(m_default, sizeof m_default);
}

int asn_integer::decode_value(r_buffer_t& view, unsigned long length)
{
    // asn_object::read_contents has already checked that the view holds this many octets.
    m_contents.assign(view.data, length);
    view.skip(length);
    // The contents are written back as they are, whatever their form: the
    // read need not encode them to compare.
    if (m_reading)
        m_encoding_valid = ENCODING_UNCHANGED;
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

asn_object* asn_integer::get_default_value() const
{
    // The octets in place are no object, so one is made from them for the caller.
    if (default_in_place())
        return make_default<asn_integer>(static_cast<const unsigned char*>(m_default),
                                         static_cast<unsigned long>(m_default_length));
    return asn_primitive::get_default_value();
}

int asn_integer::is_default_value() const
{
    if (!default_in_place())
        return asn_primitive::is_default_value();
    return matches_default_in_place(m_default, m_default_length);
}

void asn_integer::set_secure(security_t sec)
{
    asn_primitive::set_secure(sec);
    m_contents.set_security(sec);
}

bool asn_integer::source(const unsigned char*& bytes, unsigned long& length) const
{
    // The value itself comes first, then the default in place, then the default object; false
    // means there is none of them. The pointer handed out refers to the holder's own storage and
    // is good only while that stays unchanged.
    const asn_integer* from = this;
    if (!is_present()) {
        if (default_in_place()) {
            bytes = m_default;
            length = m_default_length;
            return true;
        }
        from = default_as<asn_integer>();
        if (!from)
            return false;
    }
    bytes = from->m_contents.data();
    length = from->m_contents.length();
    return true;
}

int asn_integer::get_value(long& value) const
{
    const unsigned char* bytes;
    unsigned long length;
    if (!source(bytes, length))
        return ASN_VALUE_NOT_SET;
    // The test counts octets, not magnitude: 00 00 00 00 01 overflows although its value is 1.
    if (length > 4)
        return ASN_VALUE_OVERFLOW;
    value = value_of(bytes, length);
    return 0;
}

int asn_integer::get_value(const unsigned char*& bytes, unsigned long& length) const
{
    return source(bytes, length) ? 0 : ASN_VALUE_NOT_SET;
}

int asn_integer::set_value(long value)
{
    // Tested before the invalidation, so a value out of range leaves the old one in place.
    if (value < INT32_MIN || value > INT32_MAX)
        return ASN_VALUE_OVERFLOW;
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    unsigned char out[4];
    m_contents.assign(out, minimal_octets(static_cast<int32_t>(value), out));
    set_value_valid();
    return 0;
}

int asn_integer::set_value(const unsigned char* bytes, unsigned long length)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    // The octets are taken as given, without shortening them to the minimal form.
    m_contents.assign(bytes, length);
    set_value_valid();
    return 0;
}

int asn_integer::set_default_value(long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        return ASN_VALUE_OVERFLOW;
    unsigned char out[4];
    const unsigned long n = minimal_octets(static_cast<int32_t>(value), out);
    return set_default_value(out, n);
}

int asn_integer::set_default_value(const unsigned char* bytes, unsigned long length)
{
    if (length > kDefaultInPlace)
        return install_default<asn_integer>(bytes, length);
    hold_default_in_place();
    // With no octets the pointer is not touched, so it may be null.
    if (length)
        std::memcpy(m_default, bytes, length);
    m_default_length = static_cast<unsigned char>(length);
    return 0;
}
