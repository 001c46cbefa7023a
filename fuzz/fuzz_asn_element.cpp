// read of a generic element (ANY, and the recursive CHOICE/SEQUENCE OF
// type), the constructed string types and the C-level value readers.
#include "fuzz_asn_types.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzz_round_trip<asn_any>(data, size);
    fuzz_round_trip<FuzzNode>(data, size);
    fuzz_round_trip<asn_octetstring>(data, size);
    fuzz_round_trip<asn_bitstring>(data, size);
    fuzz_round_trip<asn_oid>(data, size);

    const unsigned char* p = data;
    unsigned long left = size, tag = 0, length = 0;
    int constructed, cls, definite;
    if (AsnGetType(&p, &left, &tag, &constructed, &cls) == 0 &&
        AsnGetLength(&p, &left, &definite, &length) == 0) {
        unsigned char* bytes = nullptr;
        unsigned long n = 0;
        if (AsnGetBitstringValue(&p, &left, length, &bytes, &n) == 0)
            std::free(bytes);
        char* text = nullptr;
        if (AsnGetCharstringValue(&p, &left, length, &text) == 0)
            std::free(text);
        long value;
        AsnGetIntegerValue(&p, &left, length, &value);
    }
    return 0;
}
