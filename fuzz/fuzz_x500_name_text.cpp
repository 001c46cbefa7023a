// Distinguished names from their string form: the first byte picks the form
// (IA5, UTF-8, BMP, Universal) and the syntax (OSF or RFC 1779), the rest is
// the text.  Whatever parses must be written and parse back to the same
// name.  The same bytes are also decoded as a DER Name.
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
    }
    return 0;
}
