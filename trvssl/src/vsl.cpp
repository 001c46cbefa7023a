// The default cipher-spec strings, in preference order: two hexadecimal
// digits per SSL 3.0 suite, one digit per SSL 2.0 cipher kind.  An
// application may answer in their place with a callback of its own,
// registered once for the process before it opens environments.
#include "sslerr.h"
#include "trvssl.h"
#include "trvtracescope.h"

#include <atomic>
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

std::atomic<vsl_cipher_info_callback> s_callback{nullptr};

}  // namespace

int vsl_get_cipher_info(int type, vsl_cipher_info* info, vsl_cipher_info_callback* callback)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_get_cipher_info");
    if (callback != nullptr)
        s_callback.store(*callback);
    if (vsl_cipher_info_callback answer = s_callback.load())
        return answer(type, info, nullptr);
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
