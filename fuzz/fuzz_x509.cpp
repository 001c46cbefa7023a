// Certificates, CRLs, requests, keys and the GeneralName and DisplayText
// types from hostile bytes: a read fails cleanly or succeeds, and what is
// then written reads back to the same encoding.
#include "certificatelist.h"
#include "certificationrequest.h"
#include "displaytext.h"
#include "encryptedprivatekeyinfo.h"
#include "fuzz_asn_types.h"
#include "generalname.h"
#include "pbeparameter.h"
#include "privatekeyinfo.h"
#include "rsaprivatekey.h"
#include "rsapublickey.h"
#include "trvasnsignedpublickeyandchallenge.h"
#include "x509_certificate.h"

namespace {

// The comparisons must answer for whatever alternative was read.
void compare_names(const unsigned char* data, size_t size)
{
    GeneralName a, b;
    r_buffer_t view(data, size);
    if (a.read(view) != 0 || b.read(view) != 0)
        return;
    (void)(a == b);
    (void)(b == a);
    if (a.selected() == GeneralName::DIRECTORY_NAME)
        (void)(b == a.directoryName.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzz_round_trip<x509_certificate>(data, size);
    fuzz_round_trip<CertificateList>(data, size);
    fuzz_round_trip<CertificationRequest>(data, size);
    fuzz_round_trip<PrivateKeyInfo>(data, size);
    fuzz_round_trip<EncryptedPrivateKeyInfo>(data, size);
    fuzz_round_trip<RSAPrivateKey>(data, size);
    fuzz_round_trip<RSAPublicKey>(data, size);
    fuzz_round_trip<PBEParameter>(data, size);
    fuzz_round_trip<TRVASNSignedPublicKeyAndChallenge>(data, size);
    fuzz_round_trip<GeneralName>(data, size);
    fuzz_round_trip<DisplayText>(data, size);
    compare_names(data, size);
    return 0;
}
