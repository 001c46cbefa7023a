// Hostile PKCS #7 messages for the key-management certificate extraction:
// a failure leaves no list, every node of a list holds a certificate, and
// the issuers-first ordering ends whatever the issuer names say (a scan
// that went round for ever would be a libFuzzer timeout).
#include "trvkm.h"
#include "trvkmrecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = TRVKM_Init();
    if (ready != 0 || size > 0xFFFFFFFFu)
        return 0;
    TRVKM_CertItemList* list = reinterpret_cast<TRVKM_CertItemList*>(1);
    const int rc = TRVKM_ExtractCertListFromPKCS7Data(data, unsigned(size), &list);
    if (rc != 0) {
        if (list != nullptr)
            std::abort();
        return 0;
    }
    for (const TRVKM_CertItemList* node = list; node != nullptr; node = node->next)
        if (node->certItem == nullptr || node->certItem->certBER == nullptr || node->certItem->certBERLen == 0)
            std::abort();
    TRVKM_FreeCertItemList(list);
    return 0;
}
