/*
 * Does the character-level work for distinguished name strings: splitting at separators, removing
 * quoting and adding it. Text is read through x500_units, which turns big-endian byte groups into
 * numbers, so the same loops serve each encoding, and x500_put writes units back at the same
 * width. x500_split leaves the quoting in its pieces for x500_unquote to remove, and x500_escape
 * has to write text that both of them read back, so a change to one must be checked against the
 * other two.
 */
#include "asn_x500text.h"

#include "asn_codes.h"

// UTF-8 is handled byte by byte: the bytes of its multi-byte characters are 0x80 or above and
// cannot be mistaken for an ASCII syntax character.
unsigned x500_width(x500_form_t form)
{
    return form == X500_BMP ? 2 : form == X500_UNIV ? 4 : 1;
}

// The count rounds up, so 5 bytes at width 2 are 3 units, the last one cut short. The bytes are
// not copied and must outlive the view.
x500_units::x500_units(const unsigned char* bytes, unsigned long length, unsigned width)
    : m_bytes(bytes), m_length(length), m_count((length + width - 1) / width), m_width(width)
{
}

uint32_t x500_units::at(unsigned long i) const
{
    uint32_t value = 0;
    for (unsigned k = 0; k < m_width; ++k) {
        // Bytes past the end count as zero: a last unit cut to the single byte 0x41 reads 0x4100
        // at width 2.
        unsigned long pos = i * m_width + k;
        value = (value << 8) | (pos < m_length ? m_bytes[pos] : 0u);
    }
    return value;
}

r_buffer_t x500_units::bytes(unsigned long begin, unsigned long end) const
{
    unsigned long from = begin * m_width;
    // The end is limited to the real length because the last unit may be cut short: with 5 bytes
    // at width 2, units [2, 3) are the one byte at position 4.
    unsigned long to = end * m_width < m_length ? end * m_width : m_length;
    return r_buffer_t(m_bytes + from, to > from ? to - from : 0);
}

x500_units x500_units::slice(unsigned long begin, unsigned long end) const
{
    r_buffer_t b = bytes(begin, end);
    return x500_units(b.data, b.length, m_width);
}

void x500_put(buffer_t& out, uint32_t unit, unsigned width)
{
    for (unsigned k = width; k > 0; --k)
        out.append(static_cast<unsigned char>(unit >> (8 * (k - 1))));
}

std::vector<std::pair<unsigned long, unsigned long>> x500_split(const x500_units& text,
                                                                unsigned char separator,
                                                                const x500_quoting& q)
{
    std::vector<std::pair<unsigned long, unsigned long>> pieces;
    const unsigned long n = text.count();
    unsigned long begin = 0;
    unsigned long i = 0;
    bool quoted = false;
    while (i < n) {
        // Tested before the quote marks, so escaping works inside quoted sections too. An escape
        // mark as the last unit has nothing to protect and stays in the piece, where x500_unquote
        // reports it.
        if (text.is(i, q.escape) && i + 1 < n) {
            i += 2;  // an escaped separator or quote mark stays in the piece
            continue;
        }
        // The closing mark is tested only inside a section and the opening mark only outside,
        // which lets one character serve as both.
        if (quoted && text.is(i, q.close_quote)) {
            quoted = false;
        } else if (!quoted && text.is(i, q.open_quote)) {
            quoted = true;
        } else if (!quoted && text.is(i, separator)) {
            pieces.emplace_back(begin, i);
            begin = i + 1;
        }
        ++i;
    }
    // With separator ; the text "A;;B" gives three pieces, the middle one empty, while "A;" gives
    // one. A quoted section left open simply runs to the end of the text.
    if (begin < n)
        pieces.emplace_back(begin, n);
    return pieces;
}

int x500_unquote(const x500_units& value, const x500_quoting& q, buffer_t& out)
{
    const unsigned width = value.width();
    const unsigned long n = value.count();
    unsigned long i = 0;
    while (i < n && value.is(i, ' '))
        ++i;
    bool quoted = false;
    while (i < n) {
        if (value.is(i, q.escape)) {
            if (i + 1 >= n)
                return ASN_VALUE_OVERFLOW;
            x500_put(out, value.at(i + 1), width);
            i += 2;
        } else if (quoted) {
            if (value.is(i, q.close_quote))
                quoted = false;
            else
                x500_put(out, value.at(i), width);
            ++i;
        } else if (value.is(i, q.open_quote)) {
            quoted = true;
            ++i;
        } else if (value.is(i, ' ')) {
            // An unquoted run of spaces shrinks to one, while quoted and escaped spaces are copied
            // as they are: a   "b  c" becomes a b  c.
            x500_put(out, ' ', width);
            while (i < n && value.is(i, ' '))
                ++i;
        } else {
            x500_put(out, value.at(i), width);
            ++i;
        }
    }
    // Trailing spaces go, however they were written.
    x500_units written(out.data, out.length, width);
    // The trim works on the whole of out, so it must hold nothing but units of this width.
    unsigned long keep = written.count();
    while (keep > 0 && written.is(keep - 1, ' '))
        --keep;
    out.truncate(keep * width);
    return 0;
}

void x500_escape(const x500_units& value, const unsigned char* separators, unsigned count,
                 const x500_quoting& q, buffer_t& out)
{
    const unsigned width = value.width();
    const bool oneQuote = q.open_quote == q.close_quote;
    const unsigned long n = value.count();
    if (n == 0) {
        x500_put(out, q.open_quote, width);
        x500_put(out, q.close_quote, width);
        return;
    }
    bool endsInEscape = false;
    for (unsigned long i = 0; i < n; ++i) {
        const uint32_t c = value.at(i);
        bool separator = false;
        for (unsigned k = 0; k < count; ++k)
            separator = separator || c == separators[k];
        endsInEscape = false;
        // With different marks, say < and >, the value < is written <\<>: the reader opens a
        // section, takes the escaped mark and closes the section again. When one character is both
        // marks, the escape alone is enough.
        if (c == q.open_quote && !oneQuote) {
            x500_put(out, q.open_quote, width);
            x500_put(out, q.escape, width);
            x500_put(out, c, width);
            x500_put(out, q.close_quote, width);
        } else if (c == q.escape || c == q.open_quote || c == q.close_quote || separator ||
                   (c == ' ' && (i == 0 || value.is(i - 1, ' ')))) {
            x500_put(out, q.escape, width);
            x500_put(out, c, width);
            endsInEscape = c == q.escape;
        } else {
            x500_put(out, c, width);
        }
    }
    // A doubled escape mark right before a separator would protect it; an
    // empty quoted section in between is read as nothing.
    if (endsInEscape) {
        x500_put(out, q.open_quote, width);
        x500_put(out, q.close_quote, width);
    }
}
