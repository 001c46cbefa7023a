// One value of the key record with a label: its key size, trusted flag or
// whether it holds a private key.
#include "trvkmtrustguard.h"

#include "trvasnkeyrecord.h"

#include <memory>

namespace {

// Finds one key record by its label in an open database and writes a single value taken from it.
// The query functions below differ only in the function they pass as value; clearing the output,
// the argument check, the lookup and the error code are shared here. The output is 0 after a
// failed lookup, which is also a valid "no", so callers must look at the return code first.
template <class Out, class Value>
int valueOf(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, Out* out, Value value)
{
    // Done ahead of the argument check, so a null label also leaves 0 behind.
    if (out != nullptr)
        *out = 0;
    return KMCMS_OnOpenDb(keyDbHandle, out != nullptr && keyLabel != nullptr, [&](TRVDBManager& manager, const char*) {
        return KMCMS_DumpingFirst([&] {
            std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager, keyLabel));
            if (!record)
                return int(TRVKM_ERR_KEY_GET_BY_LABEL);
            *out = value(*record);
            return 0;
        });
    });
}

}  // namespace

int KMCMS_GetKeySize(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, int* keySize)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetKeySize()");
    return valueOf(keyDbHandle, keyLabel, keySize,
                   [](const TRVASNKeyRecord& record) { return KMCMS_GetKeySizeInBits(record); });
}

int KMCMS_IsTrusted(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isTrusted)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_IsTrusted()");
    return valueOf(keyDbHandle, keyLabel, isTrusted, KMCMS_GetIsTrusted);
}

int KMCMS_IsPrivateKeyPresent(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isPresent)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_IsPrivateKeyPresent()");
    return valueOf(keyDbHandle, keyLabel, isPresent, KMCMS_IsEncryptedPrivateKeyInfoPresent);
}

// Tests only the sign, with no list of sizes: 1 and 2048 give 1, while 0 and -1 give 0.
int IsSupportedKeySize(int size)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "IsSupportedKeySize()");
    return size > 0 ? 1 : 0;
}
