#include "asn_bitstring.h"

asn_bitstring::asn_bitstring(security_t sec) : asn_primitive(sec), m_bytes(sec), m_unused(0)
{
    init_identifier(3, ASN_UNIVERSAL);
    set_type_name("BITSTRING");
    set_forms(1, 1, 0);
}

asn_bitstring::~asn_bitstring() = default;

void asn_bitstring::clear_unused_bits()
{
    if (m_bytes.length())
        m_bytes.mutable_data()[m_bytes.length() - 1] &= static_cast<unsigned char>(0xFF << m_unused);
}

int asn_bitstring::decode_value(r_buffer_t& view, unsigned long length)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_bytes.clear();
    m_unused = 0;
    bool as_read = false;
    if (is_constructed_encoding()) {
        if (const int rc = decode_segments(view, length))
            return rc;
    } else {
        if (length == 0 || view.data[0] > 7 || (view.data[0] != 0 && length == 1))
            return ASN_BAD_UNUSED_BITCOUNT;
        m_unused = view.data[0];
        m_bytes.assign(view.data + 1, length - 1);
        // With its unused bits zero the value writes back these very
        // contents octets: the read need not encode a key or signature
        // to compare.
        as_read = length == 1 || (view.data[length - 1] & ~(0xFFu << m_unused) & 0xFFu) == 0;
        view.skip(length);
    }
    clear_unused_bits();
    set_value_valid();
    if (as_read && m_reading)
        m_encoding_valid = ENCODING_UNCHANGED;
    return 0;
}

// Segments are BIT STRINGs; only the last may have unused bits.
int asn_bitstring::decode_segments(r_buffer_t& view, unsigned long length)
{
    r_buffer_t segments(view);
    segments.length = length;
    asn_bitstring segment(get_security());
    // Joined in a growing buffer, so the value is made once at its size.
    buffer_t joined(get_security());
    bool any = false;
    while (segments.length != 0) {
        if (m_unused != 0)
            return ASN_SEGMENTED_BITCOUNT_ERROR;
        if (const int rc = segment.read(segments))
            return rc;
        joined.append(segment.m_bytes.data(), segment.m_bytes.length());
        m_unused = segment.m_unused;
        any = true;
    }
    if (!any)
        return ASN_BAD_UNUSED_BITCOUNT;
    m_bytes.assign(joined.data, joined.length);
    view.skip(length);
    return 0;
}

int asn_bitstring::encode_value(buffer_t& buffer) const
{
    buffer.append(m_unused);
    buffer.append(m_bytes.data(), m_bytes.length());
    return 0;
}

void asn_bitstring::set_default_value(asn_object* value)
{
    asn_primitive::set_default_value(value);
}

void asn_bitstring::set_secure(security_t sec)
{
    asn_primitive::set_secure(sec);
    m_bytes.set_security(sec);
}

int asn_bitstring::get_value(const unsigned char*& bytes, unsigned long& bits) const
{
    const asn_bitstring* from = is_present() ? this : default_as<asn_bitstring>();
    if (!from)
        return ASN_VALUE_NOT_SET;
    bytes = from->m_bytes.data();
    bits = from->m_bytes.length() * 8 - from->m_unused;
    return 0;
}

int asn_bitstring::set_value(const unsigned char* bytes, unsigned long bits)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_bytes.assign(bytes, (bits + 7) / 8);
    m_unused = static_cast<unsigned char>((8 - bits % 8) % 8);
    clear_unused_bits();
    set_value_valid();
    return 0;
}

int asn_bitstring::set_default_value(const unsigned char* bytes, unsigned long bits)
{
    return install_default<asn_bitstring>(bytes, bits);
}

asn_namedbits::asn_namedbits(security_t sec) : asn_bitstring(sec) {}

asn_namedbits::~asn_namedbits() = default;

int asn_namedbits::set_bit(unsigned long n, int on)
{
    if (!is_present()) {
        m_bytes.clear();
        m_unused = 0;
    }
    const unsigned long byte = n / 8;
    const unsigned char mask = static_cast<unsigned char>(0x80 >> (n % 8));
    const unsigned char unused = static_cast<unsigned char>(7 - n % 8);
    if (on) {
        if (m_bytes.length() <= byte) {
            m_bytes.resize(byte + 1);
            m_unused = unused;
        } else if (unused < m_unused) {
            m_unused = unused;
        }
        m_bytes.mutable_data()[byte] |= mask;
    } else if (byte < m_bytes.length()) {
        m_bytes.mutable_data()[byte] &= static_cast<unsigned char>(~mask);
    }
    invalidate_encoding();
    set_value_valid();
    return 0;
}

int asn_namedbits::get_bit(unsigned long n, int& bit) const
{
    const unsigned char* bytes = nullptr;
    unsigned long bits = 0;
    bit = 0;
    if (get_value(bytes, bits) == 0 && n / 8 < (bits + 7) / 8)
        bit = (bytes[n / 8] >> (7 - n % 8)) & 1;
    return 0;
}

// DER: no trailing zero bytes, and the unused count covers the trailing
// zero bits of the last byte.  The value is the same, so this is done even
// on a const object; a changed form invalidates the cached encoding.  A
// list written back as it was read keeps its form.
void asn_namedbits::trim() const
{
    auto* self = const_cast<asn_namedbits*>(this);
    const unsigned char* bytes = m_bytes.data();
    unsigned long n = m_bytes.length();
    while (n && bytes[n - 1] == 0)
        --n;
    unsigned char unused = 0;
    if (n)
        while (!((bytes[n - 1] >> unused) & 1))
            ++unused;
    if (n == m_bytes.length() && unused == m_unused)
        return;
    self->m_bytes.resize(n);
    self->m_unused = unused;
    self->invalidate_encoding();
}

int asn_namedbits::write(buffer_t& buffer) const
{
    const bool skipped = (is_optional() && !is_present()) || (is_defaultable() && is_default_value());
    if (!skipped && is_present() && !is_encoding_as_read())
        trim();
    return asn_bitstring::write(buffer);
}
