// read of a SEQUENCE with OPTIONAL and DEFAULT members, a CHOICE, lists, a
// SET with fixed members and an ANY.
#include "fuzz_asn_types.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzz_round_trip<FuzzRecord>(data, size);
    return 0;
}
