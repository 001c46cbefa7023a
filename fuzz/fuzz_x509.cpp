// Certificates and CRLs from hostile bytes: a read fails cleanly or
// succeeds, and what is then written reads back to the same encoding.
#include "certificatelist.h"
#include "fuzz_asn_types.h"
#include "x509_certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzz_round_trip<x509_certificate>(data, size);
    fuzz_round_trip<CertificateList>(data, size);
    return 0;
}
