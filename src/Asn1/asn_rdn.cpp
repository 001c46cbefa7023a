#include "asn_rdn.h"

#include "asn_x500text.h"

asn_RDN::asn_RDN(security_t sec)
    : asn_set_of<asn_AVA>(sec), ava_separator(','), attr_value_separator('='), quote_mark('\\'),
      open_quote_mark('"'), close_quote_mark('"'), oid_subident_separator('.')
{
    set_type_name("RDN");
}

asn_RDN::~asn_RDN() = default;

void asn_RDN::propagate_syntax_options()
{
    for (int i = 0; i < get_child_count(); ++i)
        x500_give_options(*this, *get_element(i));
}

X500_SYNTAX_SETTERS(asn_RDN, ava_separator, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_RDN, attr_value_separator, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_RDN, quote_mark, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_RDN, open_quote_mark, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_RDN, close_quote_mark, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_RDN, oid_subident_separator, propagate_syntax_options())


int asn_RDN::parse_form(r_buffer_t& text, int form)
{
    empty();
    x500_units units(text.data, text.length, x500_width(static_cast<x500_form_t>(form)));
    x500_quoting q = {quote_mark, open_quote_mark, close_quote_mark};
    for (const auto& piece : x500_split(units, ava_separator, q)) {
        asn_AVA* ava = add_element();
        x500_give_options(*this, *ava);
        r_buffer_t avaText = units.bytes(piece.first, piece.second);
        int rc = ava->parse_form(avaText, form);
        if (rc != 0) {
            empty();
            return rc;
        }
    }
    // An empty piece between two separators reaches the AVA above; a
    // separator right at the end, or an empty text, adds nothing.
    return 0;
}

int asn_RDN::set_value_IA5(r_buffer_t& text)
{
    return parse_form(text, X500_IA5);
}

int asn_RDN::set_value_UTF8(r_buffer_t& text)
{
    return parse_form(text, X500_UTF8);
}

int asn_RDN::set_value_BMP(r_buffer_t& text)
{
    return parse_form(text, X500_BMP);
}

int asn_RDN::set_value_Univ(r_buffer_t& text)
{
    return parse_form(text, X500_UNIV);
}

int asn_RDN::write_form(buffer_t& out, int form, const unsigned char* outer,
                        unsigned count) const
{
    if (!is_present())
        return ASN_VALUE_NOT_SET;
    const unsigned width = x500_width(static_cast<x500_form_t>(form));
    const unsigned long entry = out.length;
    unsigned char separators[4] = {ava_separator};
    unsigned n = 1;
    for (unsigned i = 0; i < count && n < sizeof separators; ++i)
        separators[n++] = outer[i];
    for (int i = 0; i < get_child_count(); ++i) {
        if (i > 0)
            x500_put(out, ava_separator, width);
        int rc = get_element(i)->write_form(out, form, separators, n);
        if (rc != 0) {
            out.truncate(entry);
            return rc;
        }
    }
    return 0;
}

int asn_RDN::get_value_IA5(buffer_t& out) const
{
    return write_form(out, X500_IA5, nullptr, 0);
}

int asn_RDN::get_value_UTF8(buffer_t& out) const
{
    return write_form(out, X500_UTF8, nullptr, 0);
}

int asn_RDN::get_value_BMP(buffer_t& out) const
{
    return write_form(out, X500_BMP, nullptr, 0);
}

int asn_RDN::get_value_Univ(buffer_t& out) const
{
    return write_form(out, X500_UNIV, nullptr, 0);
}

bool asn_RDN::operator==(const asn_RDN& other) const
{
    sort_children();
    other.sort_children();
    if (!is_present() || get_child_count() != other.get_child_count())
        return false;
    for (int i = 0; i < get_child_count(); ++i) {
        if (!(*get_element(i) == *other.get_element(i)))
            return false;
    }
    return true;
}
