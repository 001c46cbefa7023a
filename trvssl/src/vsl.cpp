// The default cipher-spec strings, in preference order: two hexadecimal
// digits per SSL 3.0 suite, one digit per SSL 2.0 cipher kind.
#include "sslerr.h"
#include "trvssl.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/vsl";
const int kAnswered = 2;

struct CipherSpecs {
    int type;
    const char* v3;
    const char* v2;
};

const CipherSpecs kDefaults[] = {
    {2, "6264030609020100", "642"},
    {1, "0306020100", "42"},
};

}  // namespace

int vsl_get_cipher_info(int type, vsl_cipher_info* info, vsl_cipher_info_callback*)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_get_cipher_info");
    if (info == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    info->resultWord = kAnswered;
    for (const CipherSpecs& row : kDefaults) {
        if (row.type != type)
            continue;
        std::strcpy(info->v3CipherSpecs, row.v3);
        std::strcpy(info->v2CipherSpecs, row.v2);
        return 0;
    }
    return SSL_ERR_BAD_PARAMETER;
}
