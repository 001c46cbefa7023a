#include "sslerr.h"
#include "sslpublicrecords.h"
#include "trvtracescope.h"

#include <cstring>

namespace {
const char kSource[] = "trvssl/src/vsl";
}

int vsl_get_cipher_info(int type, vsl_cipher_info* info, vsl_cipher_info_callback* /*callback*/)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_get_cipher_info");
    if (info == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    info->resultWord = 2;
    const char* v3 = nullptr;
    const char* v2 = nullptr;
    if (type == 2) {
        v3 = "6264030609020100";
        v2 = "642";
    } else if (type == 1) {
        v3 = "0306020100";
        v2 = "42";
    } else {
        return SSL_ERR_BAD_PARAMETER;
    }
    std::strcpy(info->v3CipherSpecs, v3);
    std::strcpy(info->v2CipherSpecs, v2);
    return 0;
}
