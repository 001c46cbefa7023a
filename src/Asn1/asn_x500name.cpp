/*
 * Converts a distinguished name between a sequence of RDNs and its string form in several
 * encodings, under configurable syntax characters. parse_form splits the text at RDN separators
 * outside quotes and lets each RDN parse its piece; write_form lets each RDN append itself and
 * puts the separators between them. Both directions read the same syntax members, so text reads
 * back as the same name only under the syntax it was written with. The RDNs hold copies of the
 * attribute-level characters, which is why the setters push changes down to them.
 */
#include "asn_x500name.h"

#include "asn_x500text.h"

asn_x500name::asn_x500name(security_t sec)
    : asn_sequence_of<asn_RDN>(sec), rdn_separator('/'), ava_separator(','),
      attr_value_separator('='), quote_mark('\\'), open_quote_mark('"'), close_quote_mark('"'),
      oid_subident_separator('.'), rdn_bigendian(1), leading_rdn_separator(1)
{
    // The members start with the OSF syntax, and there are no RDNs yet to
    // give it to.
    set_type_name("X500NAME");
}

asn_x500name::~asn_x500name() = default;

// In this syntax a name reads /C=DK/O=Example: the first RDN of the sequence comes first, with a
// separator in front.
int asn_x500name::set_syntax_OSF()
{
    set_rdn_separator_IA5('/');
    set_ava_separator_IA5(',');
    set_attr_value_separator_IA5('=');
    set_quote_mark_IA5('\\');
    set_open_quote_mark_IA5('"');
    set_close_quote_mark_IA5('"');
    set_oid_subident_separator_IA5('.');
    set_rdn_bigendian(1);
    set_leading_rdn_separator(1);
    return 0;
}

// The name that reads /C=DK/O=Example in the OSF syntax reads O=Example;C=DK here: the last RDN of
// the sequence comes first and there is no leading separator.
int asn_x500name::set_syntax_1779()
{
    set_rdn_separator_IA5(';');
    set_ava_separator_IA5('+');
    set_attr_value_separator_IA5('=');
    set_quote_mark_IA5('\\');
    set_open_quote_mark_IA5('"');
    set_close_quote_mark_IA5('"');
    set_oid_subident_separator_IA5('.');
    set_rdn_bigendian(0);
    set_leading_rdn_separator(0);
    return 0;
}

int asn_x500name::set_rdn_bigendian(int flag)
{
    rdn_bigendian = flag;
    return 0;
}

int asn_x500name::set_leading_rdn_separator(int flag)
{
    leading_rdn_separator = flag;
    return 0;
}

// Runs after a syntax character has changed, so that RDNs already in the name follow it. The RDN
// separator is not passed down here; write_form gives it to each RDN as an argument. The AVA
// separator needs its own call because x500_give_options does not cover it.
void asn_x500name::propagate_syntax_options()
{
    for (int i = 0; i < get_child_count(); ++i) {
        asn_RDN* rdn = get_element(i);
        x500_give_options(*this, *rdn);
        rdn->set_ava_separator_IA5(ava_separator);
    }
}

X500_SYNTAX_SETTERS(asn_x500name, rdn_separator, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_x500name, ava_separator, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_x500name, attr_value_separator, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_x500name, quote_mark, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_x500name, open_quote_mark, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_x500name, close_quote_mark, propagate_syntax_options())
X500_SYNTAX_SETTERS(asn_x500name, oid_subident_separator, propagate_syntax_options())


int asn_x500name::parse_form(r_buffer_t& text, int form)
{
    // The old RDNs go first, so a failed parse leaves the name empty and does not bring the former
    // value back.
    empty();
    x500_units units(text.data, text.length, x500_width(static_cast<x500_form_t>(form)));
    // One leading separator is skipped whatever leading_rdn_separator says, so /C=DK and C=DK
    // parse alike. A second one would end an empty first RDN.
    unsigned long start = units.count() > 0 && units.is(0, rdn_separator) ? 1 : 0;
    x500_units rest = units.slice(start, units.count());
    x500_quoting q = {quote_mark, open_quote_mark, close_quote_mark};
    for (const auto& piece : x500_split(rest, rdn_separator, q)) {
        // Without rdn_bigendian the RDNs are stored in the reverse of the text order, so
        // O=Example;C=DK gives the same sequence as /C=DK/O=Example.
        asn_RDN* rdn = rdn_bigendian ? add_element() : add_element_before();
        // The new RDN must have the syntax characters before it parses its piece, as it works with
        // its own copies.
        rdn->set_ava_separator_IA5(ava_separator);
        x500_give_options(*this, *rdn);
        r_buffer_t rdnText = rest.bytes(piece.first, piece.second);
        int rc = rdn->parse_form(rdnText, form);
        if (rc != 0) {
            empty();
            return rc;
        }
    }
    // Text without any pieces also ends here and gives a valid name with no RDNs.
    set_value_valid();
    return 0;
}

int asn_x500name::set_value_IA5(r_buffer_t& text)
{
    return parse_form(text, X500_IA5);
}

int asn_x500name::set_value_UTF8(r_buffer_t& text)
{
    return parse_form(text, X500_UTF8);
}

int asn_x500name::set_value_BMP(r_buffer_t& text)
{
    return parse_form(text, X500_BMP);
}

int asn_x500name::set_value_Univ(r_buffer_t& text)
{
    return parse_form(text, X500_UNIV);
}

// The replacement must itself have an IA5 code; this is checked first, so a bad one leaves the
// name untouched. Characters of the text without a code are replaced by it, and a null text is
// read as an empty one.
int asn_x500name::set_value_C(const char* text, char replacement)
{
    unsigned char substitute = 0;
    if (!asn_local_to_IA5(replacement, substitute))
        return ASN_CANT_CONVERT;
    buffer_t ia5(get_security());
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        unsigned char c = 0;
        ia5.append(asn_local_to_IA5(*p, c) ? c : substitute);
    }
    return set_value_IA5(ia5);
}

int asn_x500name::write_form(buffer_t& out, int form) const
{
    const unsigned width = x500_width(static_cast<x500_form_t>(form));
    if (!is_present())
        return ASN_VALUE_NOT_SET;
    const int count = get_child_count();
    if (count == 0) {
        // A lone separator stands for a name with no RDNs: parse_form skips it as the leading one
        // and finds no pieces after it.
        x500_put(out, rdn_separator, width);
        return 0;
    }
    // The buffer may already hold text, so a failing RDN cuts it back to this length and not to
    // zero.
    const unsigned long entry = out.length;
    // Passed to each RDN because a value that holds this character unescaped would be split there
    // when the text is parsed again.
    const unsigned char outer[] = {rdn_separator};
    for (int k = 0; k < count; ++k) {
        // k counts in text order. Without rdn_bigendian the index is mirrored: of three RDNs, k =
        // 0 takes element 2.
        const asn_RDN* rdn = get_element(rdn_bigendian ? k : count - 1 - k);
        // The parser skips one leading separator, so an empty first RDN
        // needs one of its own in front.
        bool emptyFirst = k == 0 && rdn->get_child_count() == 0 && !leading_rdn_separator;
        if (k > 0 || leading_rdn_separator || emptyFirst)
            x500_put(out, rdn_separator, width);
        int rc = rdn->write_form(out, form, outer, 1);
        if (rc != 0) {
            out.truncate(entry);
            return rc;
        }
        // A separator at the very end adds no RDN, so an empty last RDN
        // needs one more.
        if (k == count - 1 && rdn->get_child_count() == 0)
            x500_put(out, rdn_separator, width);
    }
    return 0;
}

int asn_x500name::get_value_IA5(buffer_t& out) const
{
    return write_form(out, X500_IA5);
}

int asn_x500name::get_value_UTF8(buffer_t& out) const
{
    return write_form(out, X500_UTF8);
}

int asn_x500name::get_value_BMP(buffer_t& out) const
{
    return write_form(out, X500_BMP);
}

int asn_x500name::get_value_Univ(buffer_t& out) const
{
    return write_form(out, X500_UNIV);
}

int asn_x500name::get_parent(asn_x500name&)
{
    return 0;
}

// RDNs are compared pair by pair, so the same RDNs in another order make a different name, while
// the syntax characters play no part. A name that is not present equals nothing, not even itself.
bool asn_x500name::operator==(const asn_x500name& other) const
{
    if (!is_present() || get_child_count() != other.get_child_count())
        return false;
    for (int i = 0; i < get_child_count(); ++i) {
        if (!(*get_element(i) == *other.get_element(i)))
            return false;
    }
    return true;
}
