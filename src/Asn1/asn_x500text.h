// The string form of distinguished names, independent of its character
// encoding: texts are sequences of 1-, 2- or 4-byte big-endian units, and a
// unit counts as one of the syntax characters only when its high bytes are
// zero and its low byte is that character.  Used by the name, RDN and AVA
// classes only.
#ifndef ASN_X500TEXT_H
#define ASN_X500TEXT_H

#include "asn_buffer.h"

#include <cstdint>
#include <vector>

// The four encodings of the string form.
enum x500_form_t { X500_IA5, X500_UTF8, X500_BMP, X500_UNIV };

unsigned x500_width(x500_form_t form);

// A read-only view of units; a last unit cut short reads zero-completed.
class x500_units {
public:
    x500_units(const unsigned char* bytes, unsigned long length, unsigned width);
    unsigned long count() const { return m_count; }
    uint32_t at(unsigned long i) const;
    bool is(unsigned long i, unsigned char c) const { return at(i) == c; }
    // Units [begin, end) as bytes.
    r_buffer_t bytes(unsigned long begin, unsigned long end) const;
    x500_units slice(unsigned long begin, unsigned long end) const;
    unsigned width() const { return m_width; }

private:
    const unsigned char* m_bytes;
    unsigned long m_length;
    unsigned long m_count;
    unsigned m_width;
};

void x500_put(buffer_t& out, uint32_t unit, unsigned width);

struct x500_quoting {
    unsigned char escape;
    unsigned char open_quote;
    unsigned char close_quote;
};

// Pieces [begin, end) of the text between separators outside quoted
// sections; an escape mark keeps the character after it (a separator or a
// quote mark) in the piece.  A separator at
// the very end adds no empty piece; an empty text has no pieces.
std::vector<std::pair<unsigned long, unsigned long>> x500_split(const x500_units& text,
                                                                unsigned char separator,
                                                                const x500_quoting& q);

// Removes quoting from an attribute value and appends it; an escape mark as
// the last character gives ASN_VALUE_OVERFLOW.
int x500_unquote(const x500_units& value, const x500_quoting& q, buffer_t& out);

// Appends a value so that splitting at any of the separators and unquoting
// give it back: separators, escape marks and quote marks are escaped (and
// quote marks balanced for the splitter); leading and repeated spaces are
// escaped; an empty value is written as an empty quoted section.  Text
// without any of these is written unchanged.  (Trailing spaces cannot be
// kept: unquoting always removes them.)
void x500_escape(const x500_units& value, const unsigned char* separators, unsigned count,
                 const x500_quoting& q, buffer_t& out);

// Hands the attribute-level syntax characters of a name or RDN to one of
// its children (an RDN or an AVA) through the child's setters.
template <class From, class To>
void x500_give_options(const From& from, To& to)
{
    to.set_quote_mark_IA5(from.quote_mark);
    to.set_attr_value_separator_IA5(from.attr_value_separator);
    to.set_open_quote_mark_IA5(from.open_quote_mark);
    to.set_close_quote_mark_IA5(from.close_quote_mark);
    to.set_oid_subident_separator_IA5(from.oid_subident_separator);
}

// The two setters of one syntax character: the IA5 form stores it and runs
// `then`; the local form takes ASCII only.
#define X500_SYNTAX_SETTERS(cls, field, then)          \
    int cls::set_##field##_IA5(unsigned char c)         \
    {                                                   \
        field = c;                                      \
        then;                                           \
        return 0;                                       \
    }                                                   \
    int cls::set_##field(char c)                        \
    {                                                   \
        unsigned char ia5 = 0;                          \
        if (!asn_local_to_IA5(c, ia5))                  \
            return ASN_CANT_CONVERT;                    \
        return set_##field##_IA5(ia5);                  \
    }

#endif
