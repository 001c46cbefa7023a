// RFC 2253 text of distinguished names from hostile bytes: the first byte
// picks the representation (TRVASNStrRepType) and the RDN order, the rest
// is the text.  Whatever parses is written with getRFC2253String, and that
// text must parse back in UTF-8 to a name that writes the same text.
#include "asn_x500name.h"
#include "trvasnutility.h"
#include "trvexception.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const TRVASNStrRepType type = static_cast<TRVASNStrRepType>(data[0] % 5);
    const int order = (data[0] >> 3) & 1;
    asn_x500name name;
    TRVString text;
    try {
        TRVASNUtility::setRFC2253Name(name, r_buffer_t(data + 1, size - 1), type, order);
        text = TRVASNUtility::getRFC2253String(name, order);
    } catch (const TRVException&) {
        return 0;   // refused input, or a value with no UTF-8 form
    }
    asn_x500name back;
    const r_buffer_t written(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    try {
        TRVASNUtility::setRFC2253Name(back, written, STR_REP_UTF8, order);
        if (TRVASNUtility::getRFC2253String(back, order) != text)
            __builtin_trap();
    } catch (const TRVException&) {
        __builtin_trap();
    }
    return 0;
}
