/*
 * Converts one attribute type and value pair between its ASN.1 members and text such as CN=Ann, in
 * four character forms. The public setters all go through parse_form and the getters through
 * write_form, which differ by form mainly in unit width and in the conversion called on the value.
 * Both take the separator and quote marks from the object, so text has to be parsed under the same
 * marks it was written with. Comparison works on the members, not on the text.
 */
#include "asn_ava.h"

#include "asn_convert.h"
#include "asn_record.h"
#include "asn_x500text.h"

#include <cstring>

bool asn_local_to_IA5(char c, unsigned char& out)
{
    // Going through signed char gives an index from 0 to 255 whether or not plain char is signed:
    // 'A' lands at 65 + 128 = 193 and byte 80 hex at 0. A negative entry means no equivalent, and
    // out is then left alone.
    int32_t v = Local2IA5_table[static_cast<signed char>(c) + 128];
    if (v < 0)
        return false;
    out = static_cast<unsigned char>(v);
    return true;
}

asn_AVA::asn_AVA(security_t sec)
    : asn_sequence(sec), attr_value_separator('='), quote_mark('\\'), open_quote_mark('"'),
      close_quote_mark('"'), oid_subident_separator('.'), match(0), type(ASN_ORDINARY),
      value(ASN_ORDINARY)
{
    // Both in one step, from the table every AVA shares: a name's read
    // makes an AVA per attribute.
    asn_register_members(*this, type, value);
    set_type_name("AVA");
}

asn_AVA::~asn_AVA() = default;

X500_SYNTAX_SETTERS(asn_AVA, attr_value_separator, (void)0)
X500_SYNTAX_SETTERS(asn_AVA, quote_mark, (void)0)
X500_SYNTAX_SETTERS(asn_AVA, open_quote_mark, (void)0)
X500_SYNTAX_SETTERS(asn_AVA, close_quote_mark, (void)0)
X500_SYNTAX_SETTERS(asn_AVA, oid_subident_separator, (void)0)


namespace {

// Arcs are unsigned: append_int would show the large ones as negative.
void appendDecimal(buffer_t& out, unsigned long value)
{
    // Digits come out lowest first and are appended in reverse. 24 places are enough for the 20
    // digits of a 64-bit value, and the do loop makes 0 print as one digit.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out.append(static_cast<unsigned char>(digits[--n]));
}

int unquoteForm(const asn_AVA& ava, r_buffer_t& in, buffer_t& out, x500_form_t form)
{
    x500_quoting q = {ava.quote_mark, ava.open_quote_mark, ava.close_quote_mark};
    return x500_unquote(x500_units(in.data, in.length, x500_width(form)), q, out);
}

}  // namespace

int asn_AVA::unquote_IA5(r_buffer_t& in, buffer_t& out) const
{
    return unquoteForm(*this, in, out, X500_IA5);
}

int asn_AVA::unquote_UTF8(r_buffer_t& in, buffer_t& out) const
{
    return unquoteForm(*this, in, out, X500_UTF8);
}

int asn_AVA::unquote_BMP(r_buffer_t& in, buffer_t& out) const
{
    return unquoteForm(*this, in, out, X500_BMP);
}

int asn_AVA::unquote_Univ(r_buffer_t& in, buffer_t& out) const
{
    return unquoteForm(*this, in, out, X500_UNIV);
}

int asn_AVA::parse_form(r_buffer_t& text, int form)
{
    const x500_form_t f = static_cast<x500_form_t>(form);
    x500_units units(text.data, text.length, x500_width(f));
    unsigned long sep = 0;
    // The first separator ends the type and later ones belong to the value: CN=a=b splits at index
    // 2 and leaves a=b. Counting in units, not bytes, keeps this right for the wide forms.
    while (sep < units.count() && !units.is(sep, attr_value_separator))
        ++sep;
    if (sep == units.count())
        return ASN_X500_NO_AVA_SEP;
    // A separator in last place is refused here, so CN= is an error and not an empty value.
    if (sep + 1 == units.count())
        return ASN_X500_NO_VALUE;

    // The type as IA5 text.
    r_buffer_t typeUnits = units.bytes(0, sep);
    // The lookup takes one byte per character, so the two wide forms are narrowed first, which
    // fails for a type that has no IA5 equivalent.
    buffer_t typeText;
    int rc = 0;
    if (f == X500_BMP)
        rc = BMP2IA5(typeUnits, typeText);
    else if (f == X500_UNIV)
        rc = U2IA5(typeUnits, typeText);
    else
        typeText.append(typeUnits);
    if (rc != 0)
        return rc;
    rc = attr_lookup(typeText, oid_subident_separator, type, match);
    if (rc != 0)
        return rc;

    r_buffer_t rest = units.bytes(sep + 1, units.count());
    // The value may be sensitive, so its working copy gets this object's security setting. The
    // type text has no such need.
    buffer_t unquoted(get_security());
    rc = unquoteForm(*this, rest, unquoted, f);
    if (rc != 0)
        return rc;
    switch (f) {
    case X500_IA5: return value.set_value_IA5(unquoted, 1);
    case X500_UTF8: return value.set_value_UTF8(unquoted);
    case X500_BMP: return value.set_value_BMP(unquoted);
    default: return value.set_value_Univ(unquoted);
    }
}

int asn_AVA::set_value_IA5(r_buffer_t& text)
{
    return parse_form(text, X500_IA5);
}

int asn_AVA::set_value_UTF8(r_buffer_t& text)
{
    return parse_form(text, X500_UTF8);
}

int asn_AVA::set_value_BMP(r_buffer_t& text)
{
    return parse_form(text, X500_BMP);
}

int asn_AVA::set_value_Univ(r_buffer_t& text)
{
    return parse_form(text, X500_UNIV);
}

// outer and count name further characters to escape for a notation that encloses this one. The
// plain getters pass null and 0.
int asn_AVA::write_form(buffer_t& out, int form, const unsigned char* outer,
                        unsigned count) const
{
    const x500_form_t f = static_cast<x500_form_t>(form);
    const unsigned width = x500_width(f);
    if (!is_present())
        return ASN_VALUE_NOT_SET;
    // Output is appended to what the caller already has. This mark lets a failed value conversion
    // remove the type and separator again.
    const unsigned long entry = out.length;

    // The type: its registered name, its table name, or dotted decimal.
    // The dots are those of the notation, not the parser's OID separator:
    // the type reads back wherever an OID is read.
    buffer_t typeText;
    if (type.display_name(typeText) != 0) {
        // A failed display_name may have left text behind, so the fallbacks start from an empty
        // buffer.
        typeText.clear();
        const char* name = attr_name_of(type);
        const unsigned long* arcs = nullptr;
        unsigned arcCount = 0;
        if (name != nullptr) {
            typeText.append(name);
        } else if (type.get_value(arcs, arcCount) == 0) {
            // Dots go between arcs only, so 2, 5, 4, 3 is written as 2.5.4.3.
            for (unsigned i = 0; i < arcCount; ++i) {
                if (i > 0)
                    typeText.append(static_cast<unsigned char>('.'));
                appendDecimal(typeText, arcs[i]);
            }
        }
    }
    // The type text has one byte per character and is widened here to the units of the requested
    // form.
    for (unsigned long i = 0; i < typeText.length; ++i)
        x500_put(out, typeText.data[i], width);
    x500_put(out, attr_value_separator, width);

    buffer_t text(get_security());
    int rc = 0;
    switch (f) {
    case X500_IA5: rc = value.get_value_IA5(text); break;
    case X500_UTF8: rc = value.get_value_UTF8(text); break;
    case X500_BMP: rc = value.get_value_BMP(text); break;
    default: rc = value.get_value_Univ(text); break;
    }
    if (rc != 0) {
        out.truncate(entry);
        // An unset value keeps its own code, while other failures are reported alike as a
        // conversion error.
        return rc == ASN_VALUE_NOT_SET ? rc : ASN_CANT_CONVERT;
    }
    // The type ends at the first attribute-value separator, so that one
    // needs no escape in the value.
    x500_quoting q = {quote_mark, open_quote_mark, close_quote_mark};
    x500_escape(x500_units(text.data, text.length, width), outer, count, q, out);
    return 0;
}

int asn_AVA::get_value_IA5(buffer_t& out) const
{
    return write_form(out, X500_IA5, nullptr, 0);
}

int asn_AVA::get_value_UTF8(buffer_t& out) const
{
    return write_form(out, X500_UTF8, nullptr, 0);
}

int asn_AVA::get_value_BMP(buffer_t& out) const
{
    return write_form(out, X500_BMP, nullptr, 0);
}

int asn_AVA::get_value_Univ(buffer_t& out) const
{
    return write_form(out, X500_UNIV, nullptr, 0);
}

bool asn_AVA::operator==(const asn_AVA& other) const
{
    if (!(type == other.type))
        return false;
    // Opaque values have no code set to convert from, so they are compared as they stand.
    if (value.is_opaque() || other.value.is_opaque())
        return value == other.value;
    // Case is ignored only if both sides are printable strings: printable Ann equals printable
    // ANN, but not ANN in another code set.
    if (value.get_codeset() == ASN_CODESET_PRINTABLE &&
        other.value.get_codeset() == ASN_CODESET_PRINTABLE) {
        buffer_t a, b;
        if (value.get_value_printable(a) != 0 || other.value.get_value_printable(b) != 0)
            return false;
        return caseIgnoreMatch_IA5(a, b) == 1;
    }
    // Other pairs are brought to one common form, so the same characters match across code sets. A
    // value that cannot be converted makes the result false.
    buffer_t a, b;
    if (value.get_value_Univ(a) != 0 || other.value.get_value_Univ(b) != 0)
        return false;
    // Two empty values are equal without a call to memcmp, since their data pointers may be null.
    return a.length == b.length && (a.length == 0 || memcmp(a.data, b.data, a.length) == 0);
}
