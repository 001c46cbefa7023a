#include "asn_set.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

asn_sorted::asn_sorted(security_t sec)
    : asn_composite(sec), m_sorted(0), m_sorted_children(nullptr), m_sorted_count(0)
{
    set_type_name("SORTED");
    m_forms |= FORM_BY_TAG;
}

asn_sorted::~asn_sorted()
{
    std::free(m_sorted_children);
}

void asn_sorted::invalidate_value(invalidate_t how)
{
    m_sorted = 0;
    asn_composite::invalidate_value(how);
}

int asn_sorted::sort_children() const
{
    if (!is_present())
        return ASN_VALUE_NOT_SET;
    // A child registered since the last sort also makes the order stale.
    if ((m_sorted && m_sorted_count == m_child_count) || m_child_count == 0)
        return 0;
    // Children already in tag order (every SET OF, every one-element RDN)
    // are written as registered, with no sorted table.
    if (in_tag_order()) {
        std::free(m_sorted_children);
        m_sorted_children = nullptr;
        m_sorted_count = m_child_count;
        m_sorted = 1;
        return 0;
    }
    void* block = std::realloc(m_sorted_children, sizeof(asn_object*) * m_child_count);
    if (!block)
        throw "Out of memory in asn_sorted::sort_children";
    m_sorted_children = static_cast<asn_object**>(block);
    for (int i = 0; i < m_child_count; ++i)
        m_sorted_children[i] = child_at(i);
    m_sorted_count = m_child_count;
    // Only tag numbers decide, and equal tags keep their registration order.
    // The children's encodings are not made here: the writes that follow
    // report a child that cannot be encoded, and a CHOICE or a bound ANY
    // has no contents encoding of its own to make.  A stable sort rather
    // than neighbour swaps, since the tags of a SET OF ANY come from the
    // input.
    std::stable_sort(m_sorted_children, m_sorted_children + m_child_count,
                     [](const asn_object* a, const asn_object* b) { return a->get_tag() < b->get_tag(); });
    m_sorted = 1;
    return 0;
}

bool asn_sorted::in_tag_order() const
{
    const int n = get_child_count();
    for (int i = 1; i < n; ++i)
        if (get_child(i)->get_tag() < get_child(i - 1)->get_tag())
            return false;
    return true;
}

int asn_sorted::encode_value(buffer_t& buffer) const
{
    if (const int rc = sort_children())
        return rc;
    const int n = get_child_count();
    for (int i = 0; i < n; ++i) {
        const asn_object* child = m_sorted_children ? m_sorted_children[i] : get_child(i);
        if (const int rc = child->write(buffer))
            return rc;
    }
    return 0;
}

// Offers the next element to the children not yet read, in registration
// order; the first that consumes it takes it.  A child that does not match
// reads as absent (OPTIONAL, DEFAULT) or fails, and is offered later ones.
int asn_sorted::offer(r_buffer_t& contents, unsigned char* taken, int& last_failure, int& index)
{
    for (int i = 0; i < m_child_count; ++i) {
        if (taken[i])
            continue;
        const unsigned char* before = contents.data;
        const int rc = child_at(i)->read(contents);
        if (rc == 0 && contents.data != before) {
            taken[i] = 1;
            index = i;
            return 0;
        }
        last_failure = rc ? rc : ASN_WRONG_TYPE;
    }
    return last_failure;
}

int asn_sorted::decode_value(r_buffer_t& view, unsigned long length)
{
    r_buffer_t contents = contents_of(view, length);
    std::vector<unsigned char> taken(m_child_count + 1, 0);
    int last = -1;
    while (more_contents(contents)) {
        int last_failure = ASN_WRONG_TYPE;
        int index = 0;
        if (const int rc = offer(contents, taken.data(), last_failure, index))
            return rc;
        // Elements in another order than the children's are written in
        // theirs.
        if (index < last)
            read_not_as_written();
        last = index;
    }
    // Children that were never offered an element were reset by read and
    // must be OPTIONAL or DEFAULT for the set to be complete.
    check_valid(0);
    if (!is_present())
        return ASN_ELEMENTS_MISSING;
    return finish_contents(view, contents, length);
}

asn_set::asn_set(security_t sec) : asn_sorted(sec)
{
    init_identifier(17, ASN_UNIVERSAL);
    set_type_name("SET");
}

asn_set::~asn_set() = default;
