#include "asn_composite.h"
#include "asn_read_budget.h"

#include <climits>
#include <cstdlib>
#include <cstring>

asn_composite::asn_composite(security_t sec)
    : asn_object(sec), m_empty_permitted(1), m_child_count(0), m_child_capacity(0),
      m_children(nullptr)
{
    set_forms(0, 1, 1);
    m_encode_constructed = 1;
}

asn_composite::asn_composite(int capacity, security_t sec) : asn_composite(sec)
{
    if (capacity <= 0)
        return;
    asn_read_budget::charge(sizeof(asn_object*) * capacity);
    m_children = static_cast<asn_object**>(std::malloc(sizeof(asn_object*) * capacity));
    if (!m_children)
        throw "Out of memory in asn_composite::asn_composite";
    m_child_capacity = capacity;
}

asn_composite::~asn_composite()
{
    if (m_children)
        asn_read_budget::credit(sizeof(asn_object*) * m_child_capacity);
    std::free(m_children);
}

r_buffer_t asn_composite::contents_of(const r_buffer_t& view, unsigned long length) const
{
    r_buffer_t contents(view);
    if (!is_indefinite_encoding())
        contents.length = length;
    return contents;
}

int asn_composite::finish_contents(r_buffer_t& view, const r_buffer_t& contents,
                                   unsigned long length) const
{
    if (is_indefinite_encoding()) {
        view.length = contents.length;
    } else {
        if (contents.length != 0)
            return ASN_UNCONSUMED_DATA;
        view.length -= length;
    }
    view.data = contents.data;
    return 0;
}

void asn_composite::grow_children()
{
    if (m_child_count < m_child_capacity)
        return;
    // Doubling keeps a decoded list of n elements at O(n) copying.
    if (m_child_capacity > INT_MAX / 2)
        throw "Out of memory in asn_composite::register_child";
    reserve_children(m_child_capacity < 4 ? 4 : 2 * m_child_capacity);
}

void asn_composite::reserve_children(int n)
{
    if (n <= m_child_capacity)
        return;
    asn_read_budget::charge(sizeof(asn_object*) * n);
    void* grown = std::realloc(m_children, sizeof(asn_object*) * n);
    if (!grown)
        throw "Out of memory in asn_composite::register_child";
    if (m_children)
        asn_read_budget::credit(sizeof(asn_object*) * m_child_capacity);
    m_children = static_cast<asn_object**>(grown);
    m_child_capacity = n;
}

void asn_composite::adopt(asn_object* child)
{
    child->set_parent(this);
    if (get_security() == ASN_SENSITIVE)
        child->set_secure(ASN_SENSITIVE);
}

void asn_composite::append_child(asn_object* child)
{
    grow_children();
    m_children[m_child_count++] = child;
    adopt(child);
}

// A new child changes the contents even when it changes no presence (an
// element that is present from its construction, such as NULL or an empty
// list), so the cached encodings up the chain are stale either way.
int asn_composite::register_child(asn_object* child)
{
    append_child(child);
    invalidate_encoding();
    check_valid(0);
    return 0;
}

int asn_composite::register_child_before(asn_object* child)
{
    grow_children();
    std::memmove(m_children + 1, m_children, sizeof(asn_object*) * m_child_count);
    m_children[0] = child;
    ++m_child_count;
    adopt(child);
    invalidate_encoding();
    return 0;
}

int asn_composite::get_empty_permitted() const { return m_empty_permitted; }

void asn_composite::set_empty_permitted(int flag)
{
    m_empty_permitted = flag;
    check_valid(0);
}

asn_object* asn_composite::get_child(int i) const
{
    return (i >= 0 && i < m_child_count) ? m_children[i] : nullptr;
}

int asn_composite::get_child_count() const { return m_child_count; }

void asn_composite::check_valid(int deep)
{
    if (m_child_count == 0 && !m_empty_permitted) {
        invalidate_value(ASN_INVALIDATE_PARENT);
        return;
    }
    int counted = 0;
    for (int i = 0; i < m_child_count; ++i) {
        const asn_object* child = m_children[i];
        if (!child->is_valid(deep)) {
            if (is_present())
                invalidate_value(ASN_INVALIDATE_PARENT);
            return;
        }
        if (child->is_present() || child->is_defaultable())
            ++counted;
    }
    if (counted || m_empty_permitted) {
        if (!is_present())
            set_value_valid();
    } else {
        invalidate_value(ASN_INVALIDATE_PARENT);
    }
}

void asn_composite::invalidate_value(invalidate_t how)
{
    if (how != ASN_INVALIDATE_PARENT)
        for (int i = 0; i < m_child_count; ++i)
            m_children[i]->invalidate_value(ASN_INVALIDATE_SELF);
    asn_object::invalidate_value(ASN_INVALIDATE_PARENT);
}

int asn_composite::emptyi()
{
    for (int i = 0; i < m_child_count; ++i)
        if (const int rc = m_children[i]->emptyi())
            return rc;
    return 0;
}

int asn_composite::normalize()
{
    for (int i = 0; i < m_child_count; ++i)
        if (const int rc = m_children[i]->normalize())
            return rc;
    return 0;
}

int asn_composite::is_valid(int deep) const
{
    if (deep) {
        // A deep check re-evaluates presence all the way down first.
        auto* self = const_cast<asn_composite*>(this);
        for (int i = 0; i < m_child_count; ++i)
            m_children[i]->check_valid(deep);
        self->check_valid(0);
    }
    return is_present() || is_defaultable() || is_optional();
}

int asn_composite::display(buffer_t& buffer) const
{
    buffer.append("COMPOSITE-OBJECT(tag=");
    buffer.append_int(static_cast<long>(get_tag()));
    buffer.append(", class=");
    buffer.append_int(get_class());
    buffer.append(") {");
    for (int i = 0; i < m_child_count; ++i)
        if (const int rc = m_children[i]->display(buffer))
            return rc;
    return 0;
}

int asn_composite::check_encode_flags() const
{
    if (!is_encoding_valid())
        return 1;
    for (int i = 0; i < m_child_count; ++i) {
        const asn_object* child = m_children[i];
        const bool required = !child->is_optional() && !child->is_defaultable();
        if ((required || child->is_present()) && !child->check_encode_flags(1))
            return 0;
    }
    return 1;
}

void asn_composite::display_state_flags(buffer_t& buffer, int indent) const
{
    asn_object::display_state_flags(buffer, indent);
    for (int i = 0; i < m_child_count; ++i)
        m_children[i]->display_state_flags(buffer, indent + 2);
}
