// The key-management library's SPKAC decoder on hostile bytes.  Whatever
// it accepts gives a public key that decodes again; whatever it refuses
// leaves every output null.
#include "trvkm.h"

#include "subjectpublickeyinfo.h"
#include "trvasnutility.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char* key = nullptr;
    unsigned int keyLength = 0;
    char* challenge = nullptr;
    unsigned char* signature = nullptr;
    unsigned int signatureLength = 0;
    const int rc = TRVKM_DecodeSignedPublicKeyAndChallenge(data, unsigned(size), &key, &keyLength, &challenge,
                                                           &signature, &signatureLength);
    if (rc != 0) {
        if (key != nullptr || challenge != nullptr || signature != nullptr || keyLength != 0 || signatureLength != 0)
            std::abort();
        return 0;
    }
    if (key == nullptr || challenge == nullptr || signature == nullptr)
        std::abort();
    SubjectPublicKeyInfo again;
    TRVASNUtility::setDEREncoding(r_buffer_t(key, keyLength), again);
    TRVKM_Free(key);
    TRVKM_Free(challenge);
    TRVKM_Free(signature);
    return 0;
}
