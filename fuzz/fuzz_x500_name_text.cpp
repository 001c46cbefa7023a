// Distinguished names from their string form: the first byte picks the form
// (IA5, UTF-8, BMP, Universal) and the syntax (OSF or RFC 1779), the rest is
// the text.  Whatever parses must be written and parse back to the same
// name.  The same bytes are also decoded as a DER Name, which written in the
// form and syntax that the input's length picks must parse back to an equal
// name.
#include "asn_x500name.h"

#include <cstdlib>

namespace {

int parse(asn_x500name& name, int form, r_buffer_t& text)
{
    switch (form) {
    case 0: return name.set_value_IA5(text);
    case 1: return name.set_value_UTF8(text);
    case 2: return name.set_value_BMP(text);
    default: return name.set_value_Univ(text);
    }
}

int write(const asn_x500name& name, int form, buffer_t& out)
{
    switch (form) {
    case 0: return name.get_value_IA5(out);
    case 1: return name.get_value_UTF8(out);
    case 2: return name.get_value_BMP(out);
    default: return name.get_value_Univ(out);
    }
}

void syntax(asn_x500name& name, unsigned char selector)
{
    if (selector & 4)
        name.set_syntax_1779();
}

// Values whose text cannot come back the same: no Universal form or not
// whole characters, a trailing space (unquoting drops it), bytes that are
// not characters of a PrintableString or VisibleString (they are copied
// unchecked into UTF-8), or, written as UTF-8, a unit above 0x7FFFFFFF
// (UTF-8 has no form for it, so the converter writes nothing for it).
bool keepsItsText(const asn_directoryString& value, int form)
{
    buffer_t univ;
    if (value.get_value_Univ(univ) != 0 || univ.length % 4 != 0)
        return false;
    for (unsigned long i = 0; form == 1 && i < univ.length; i += 4) {
        if (univ.data[i] >= 0x80)
            return false;
    }
    if (univ.length >= 4 && r_buffer_t(univ.data + univ.length - 4, 4) ==
                                r_buffer_t(reinterpret_cast<const unsigned char*>("\0\0\0 "), 4))
        return false;
    unsigned long codeset = value.get_codeset();
    if (codeset == ASN_CODESET_PRINTABLE || codeset == ASN_CODESET_VISIBLE) {
        for (unsigned long i = 0; i < univ.length; i += 4) {
            if (univ.data[i + 3] >= 0x80)
                return false;
        }
    }
    return true;
}

bool keepsItsText(const asn_x500name& name, int form)
{
    for (int i = 0; i < name.get_child_count(); ++i) {
        for (int k = 0; k < name[i]->get_child_count(); ++k) {
            if (!keepsItsText(name[i]->get_element(k)->value, form))
                return false;
        }
    }
    return true;
}

// A decoded name written in any form parses back to an equal name.
void writtenDecodedNameParsesBack(asn_x500name& decoded, size_t size)
{
    const int form = static_cast<int>(size & 3);
    if (size & 4)
        decoded.set_syntax_1779();
    else
        decoded.set_syntax_OSF();
    buffer_t written;
    if (!keepsItsText(decoded, form) || write(decoded, form, written) != 0)
        return;
    asn_x500name back;
    syntax(back, static_cast<unsigned char>(size));
    r_buffer_t text(written);
    if (parse(back, form, text) != 0 || !(back == decoded))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const int form = data[0] & 3;
    r_buffer_t text(data + 1, size - 1);
    asn_x500name name;
    syntax(name, data[0]);
    if (parse(name, form, text) == 0) {
        buffer_t written;
        if (write(name, form, written) != 0)
            abort();
        asn_x500name back;
        syntax(back, data[0]);
        if (parse(back, form, written) != 0)
            abort();
        // Equality can fail on values that have no Universal form (bad
        // UTF-8), so the check is on the encodings or the text.
        buffer_t der, derBack, again;
        if (name.write(der) == 0) {
            if (back.write(derBack) != 0 || !(r_buffer_t(der) == r_buffer_t(derBack)))
                abort();
        } else if (write(back, form, again) != 0 || !(r_buffer_t(again) == r_buffer_t(written))) {
            abort();
        }
    }

    asn_x500name decoded;
    r_buffer_t element(data, size);
    if (decoded.read(element) == 0) {
        buffer_t out;
        decoded.get_value_UTF8(out);
        decoded.set_syntax_1779();
        decoded.get_value_IA5(out);
        decoded.get_value_BMP(out);
        for (int i = 0; i < decoded.get_child_count(); ++i)
            decoded[i]->operator==(*decoded[0]);
        writtenDecodedNameParsesBack(decoded, size);
    }
    return 0;
}
