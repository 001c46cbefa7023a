#include "asn_oid.h"
#include "asn_read_budget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

asn_oid_name_t** known_OID_names = nullptr;
asn_oid_value_t** known_OID_values = nullptr;
unsigned known_OID_count = 0;

asn_oid::asn_oid(security_t sec) : asn_primitive(sec), m_arcs(nullptr), m_count(0), m_capacity(0)
{
    init_identifier(6, ASN_UNIVERSAL);
    set_type_name("OID");
}

asn_oid::~asn_oid()
{
    if (m_arcs)
        asn_read_budget::credit(sizeof(unsigned long) * m_capacity);
    std::free(m_arcs);
}

// Appends one arc, keeping a zero after the last one.  The array starts
// with room for 10 arcs; long identifiers grow it by half so that hostile
// contents cannot make the decoder quadratic.
void asn_oid::push_arc(unsigned long arc, const char* failure)
{
    if (m_count + 1 >= m_capacity) {
        const unsigned grown = m_capacity < 10 ? 10 : m_capacity + (m_capacity < 100 ? 10 : m_capacity / 2);
        asn_read_budget::charge(sizeof(unsigned long) * grown);
        void* block = std::realloc(m_arcs, sizeof(unsigned long) * grown);
        if (!block)
            throw m_arcs ? failure : "Out of memory in asn_oid::decode_value";
        if (m_arcs)
            asn_read_budget::credit(sizeof(unsigned long) * m_capacity);
        m_arcs = static_cast<unsigned long*>(block);
        m_capacity = grown;
    }
    m_arcs[m_count++] = arc;
    m_arcs[m_count] = 0;
}

int asn_oid::emptyi()
{
    m_count = 0;
    if (m_arcs)
        m_arcs[0] = 0;
    return 0;
}

int asn_oid::parse(const unsigned char* bytes, unsigned long length)
{
    empty();
    if (!m_arcs) {
        push_arc(0, "Out of memory in asn_oid::decode_value");
        emptyi();
    }
    if (length == 0)
        return ASN_NO_MORE_DATA;
    if (bytes[length - 1] & 0x80)
        return ASN_INVALID_ENCODING;   // ends inside a subidentifier
    unsigned long value = 0;
    bool first = true;
    for (unsigned long i = 0; i < length; ++i) {
        value = (value << 7) | (bytes[i] & 0x7F);
        if (bytes[i] & 0x80)
            continue;
        if (first) {
            const unsigned long top = value < 40 ? 0 : value < 80 ? 1 : 2;
            push_arc(top, "Out of memory in asn_oid::decode_value");
            push_arc(value - 40 * top, "Out of memory in asn_oid::decode_value");
            first = false;
        } else {
            push_arc(value, "Out of memory in asn_oid::decode_value");
        }
        value = 0;
    }
    set_value_valid();
    return 0;
}

int asn_oid::decode_value(r_buffer_t& view, unsigned long length)
{
    const int rc = parse(view.data, length);
    if (rc == 0)
        view.skip(length);
    return rc;
}

int asn_oid::encode_value(buffer_t& buffer) const
{
    const asn_oid* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    if (from->m_count < 2)
        return ASN_ERR_OID_TOO_FEW_ARCS;
    if (from->m_arcs[0] > 2)
        return ASN_ERR_OID_FIRST_ARC;
    if (from->m_arcs[0] < 2 && from->m_arcs[1] > 39)
        return ASN_ERR_OID_SECOND_ARC;
    for (unsigned i = 1; i < from->m_count; ++i) {
        const unsigned long arc = i == 1 ? from->m_arcs[0] * 40 + from->m_arcs[1] : from->m_arcs[i];
        unsigned char groups[10];
        int n = 0;
        unsigned long rest = arc;
        do {
            groups[n++] = static_cast<unsigned char>(rest & 0x7F);
            rest >>= 7;
        } while (rest);
        while (n-- > 0)
            buffer.append(static_cast<unsigned char>(groups[n] | (n ? 0x80 : 0)));
    }
    return 0;
}

void asn_oid::set_default_value(asn_object* value)
{
    asn_primitive::set_default_value(value);
}

const asn_oid* asn_oid::source() const
{
    return is_present() ? this : default_as<asn_oid>();
}

int asn_oid::display(buffer_t& buffer) const
{
    const asn_oid* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    for (unsigned i = 0; i < from->m_count; ++i) {
        char arc[24];
        std::snprintf(arc, sizeof arc, i ? ".%lu" : "%lu", from->m_arcs[i]);
        buffer.append(arc);
    }
    return 0;
}

// The text is digits and dots only, which the local-to-IA5 table leaves
// unchanged.
int asn_oid::display_printable(buffer_t& buffer) const
{
    return display(buffer);
}

int asn_oid::display_name(buffer_t& buffer) const
{
    for (unsigned i = 0; i < known_OID_count; ++i) {
        const asn_oid_value_t* value = known_OID_values[i];
        if (is_equal(value->arcs, value->count)) {
            buffer.append(known_OID_names[i]->name);
            return 0;
        }
    }
    return ASN_CANT_CONVERT;
}

int asn_oid::display_name_printable(buffer_t& buffer) const
{
    return display_name(buffer);
}

int asn_oid::get_value(const unsigned long*& arcs, unsigned& count) const
{
    const asn_oid* from = source();
    if (!from)
        return ASN_VALUE_NOT_SET;
    arcs = from->m_arcs;
    count = from->m_count;
    return 0;
}

int asn_oid::get_value(buffer_t& buffer) const
{
    return get_encoding(buffer);
}

int asn_oid::set_value(const unsigned long* arcs, unsigned count)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    asn_read_budget::charge(sizeof(unsigned long) * (count + 1));
    void* block = std::malloc(sizeof(unsigned long) * (count + 1));
    if (!block)
        throw "Out of memory in asn_oid::set_value";
    if (m_arcs)
        asn_read_budget::credit(sizeof(unsigned long) * m_capacity);
    std::free(m_arcs);
    m_arcs = static_cast<unsigned long*>(block);
    m_capacity = count + 1;
    m_count = count;
    if (count)
        std::memcpy(m_arcs, arcs, sizeof(unsigned long) * count);
    m_arcs[count] = 0;
    set_value_valid();
    return 0;
}

int asn_oid::set_value(const unsigned char* contents, unsigned long length)
{
    return parse(contents, length);
}

int asn_oid::set_value(const char* name)
{
    for (unsigned i = 0; i < known_OID_count; ++i)
        if (std::strcmp(known_OID_names[i]->name, name) == 0)
            return set_value(known_OID_values[i]->arcs, known_OID_values[i]->count);
    return ASN_CANT_CONVERT;
}

int asn_oid::set_default_value(const unsigned long* arcs, unsigned count)
{
    return install_default<asn_oid>(arcs, count);
}

int asn_oid::append_subident(unsigned long arc)
{
    push_arc(arc, "Out of memory in asn_oid::append_subident");
    invalidate_encoding();
    set_value_valid();
    return 0;
}

int asn_oid::is_equal(const unsigned long* arcs, unsigned count) const
{
    if (!is_present() && !is_defaultable())
        return 0;
    if (m_count != count)
        return 0;
    return count == 0 || std::memcmp(m_arcs, arcs, sizeof(unsigned long) * count) == 0;
}

bool operator==(const asn_oid& a, const asn_oid& b)
{
    const asn_oid* x = a.source();
    const asn_oid* y = b.source();
    if (!x || !y || x->m_count != y->m_count)
        return false;
    return x->m_count == 0 || std::memcmp(x->m_arcs, y->m_arcs, sizeof(unsigned long) * x->m_count) == 0;
}
