#include "asn_choice.h"

#include "asn1.h"
#include "asn_read_budget.h"

asn_choice::asn_choice(security_t sec) : asn_composite(sec), m_selected(-1)
{
    set_type_name("CHOICE");
    m_forms |= FORM_SELECTS;
}

asn_choice::~asn_choice() = default;

int asn_choice::decode_value(r_buffer_t&, unsigned long)
{
    throw "Error: asn_choice::decode_value called";
}

int asn_choice::encode_value(buffer_t&) const
{
    throw "Error: asn_choice::encode_value called";
}

int asn_choice::select(int i)
{
    bool changed = false;
    const int rc = change_selection(i, changed);
    if (changed)
        check_valid(1);
    return rc;
}

int asn_choice::select_for_read(int i)
{
    bool changed = false;
    const int rc = change_selection(i, changed);
    if (changed && is_present())
        invalidate_value(ASN_INVALIDATE_PARENT);
    return rc;
}

int asn_choice::change_selection(int i, bool& changed)
{
    if (i < 0 || i >= m_child_count)
        return ASN_SELECTION_OUT_OF_RANGE;
    changed = i != m_selected;
    if (changed) {
        m_selected = i;
        invalidate_encoding();
    }
    return 0;
}

void asn_choice::check_valid(int deep)
{
    const asn_object* alternative = get_selected();
    if (!alternative)
        return;
    const bool valid = alternative->is_valid(deep);
    if (valid && !is_present())
        set_value_valid();
    else if (!valid && is_present())
        invalidate_value(ASN_INVALIDATE_PARENT);
}

int asn_choice::is_polymorphic() const { return 1; }

void asn_choice::set_tag(unsigned long)
{
    throw "Attempt to change tag of ASN.1 CHOICE object";
}

void asn_choice::set_tag_unchecked(unsigned long tag)
{
    asn_composite::set_tag(tag);
}

int asn_choice::normalize()
{
    asn_object* alternative = get_selected();
    return alternative ? alternative->normalize() : 0;
}

int asn_choice::is_encoding_valid() const
{
    const asn_object* alternative = get_selected();
    return alternative && alternative->is_encoding_valid();
}

int asn_choice::read(r_buffer_t& view)
{
    // The alternatives tried share one budget.
    const asn_read_budget budget(view.length, within_read());
    if (preread_t hook = preread_hook()) {
        release_read_marks();
        hook(this, view);
    }
    m_selected = -1;
    // While the alternatives are tried the CHOICE is marked as an element
    // being read: their invalidations stop at it, and with none selected
    // the presence checks they would ask of it could change nothing.
    struct read_mark {
        explicit read_mark(asn_choice& choice) : m_choice(choice)
        {
            choice.invalidate_encoding();
            choice.m_reading = 1;
        }
        ~read_mark() { m_choice.m_reading = 0; }
        read_mark(const read_mark&) = delete;
        read_mark& operator=(const read_mark&) = delete;
        asn_choice& m_choice;
    };
    read_mark mark(*this);
    // Each alternative tried resets itself; those after a match are reset
    // below.
    invalidate_value(ASN_INVALIDATE_PARENT);
    // Whether an element is there at all: if one is and an alternative fails
    // on it for a reason other than its identifier, that failure is the
    // answer (a broken or too deeply nested element is not "no match").
    r_buffer_t peek(view);
    const unsigned char* const peek_start = view.data;
    const unsigned long peek_length = view.length;
    unsigned long tag;
    int constructed, cls;
    const bool element = AsnGetType(&peek.data, &peek.length, &tag, &constructed, &cls) == 0;
    int failure = 0;
    int i = 0;
    for (; i < m_child_count; ++i) {
        asn_object* alternative = child_at(i);
        const int rc = alternative->read(view);
        // An alternative that merely reads as absent has not matched.
        if (rc == 0 && alternative->is_present())
            break;
        if (rc != 0 && rc != ASN_WRONG_TYPE && element && !failure)
            failure = rc;
    }
    for (int j = i + 1; j < m_child_count; ++j)
        if (asn_object* later = peek_at(j))
            later->invalidate_value(ASN_INVALIDATE_SELF);
    int result = 0;
    if (i < m_child_count) {
        m_selected = i;
        set_value_valid();
        settle_selected(*child_at(i));
    } else if (failure) {
        result = failure;
    } else if (!is_optional() && !is_defaultable()) {
        result = ASN_WRONG_TYPE;
    }
    if (budget.result(result) != result) {
        // A spent budget refuses the whole read, whatever matched.
        m_selected = -1;
        view.data = peek_start;
        view.length = peek_length;
        invalidate_value(ASN_INVALIDATE_CHILDREN);
        result = budget.result(result);
    }
    if (postread_t hook = postread_hook()) {
        release_read_marks();
        hook(this, view, result);
    }
    return result;
}

int asn_choice::write(buffer_t& buffer) const
{
    if ((is_optional() && !is_present()) || (is_defaultable() && is_default_value()))
        return 0;
    const asn_object* alternative = get_selected();
    if (!alternative)
        return ASN_NO_SELECTION;
    return alternative->write(buffer);
}

int asn_choice::check_encode_flags() const
{
    if (!is_encoding_valid())
        return 1;
    const asn_object* alternative = get_selected();
    return alternative ? alternative->check_encode_flags(1) : 0;
}

void asn_choice::display_state_flags(buffer_t& buffer, int indent) const
{
    asn_object::display_state_flags(buffer, indent);
    for (int i = 0; i < m_child_count; ++i) {
        if (i == m_selected) {
            for (int k = 0; k < indent + 1; ++k)
                buffer.append(static_cast<unsigned char>(' '));
            buffer.append("SELECTED:\n");
        }
        child_at(i)->display_state_flags(buffer, indent + 2);
    }
}
