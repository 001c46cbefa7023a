// Key-database records, the PKCS #11 key record and PKCS #7 signed data
// from hostile bytes: a read fails cleanly or succeeds, and what is then
// written reads back to the same encoding.
#include "fuzz_asn_types.h"
#include "trvasncrlrecord.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnsigneddata.h"
#include "trvpkcs11asnkeyrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzz_round_trip<TRVASNKeyRecord>(data, size);
    fuzz_round_trip<TRVASNKeyPairRecord>(data, size);
    fuzz_round_trip<TRVASNCRLRecord>(data, size);
    fuzz_round_trip<TRVPKCS11ASNKeyRecord>(data, size);
    fuzz_round_trip<TRVASNSignedDataContentInfo>(data, size);
    fuzz_round_trip<TRVASNSignedData>(data, size);
    return 0;
}
