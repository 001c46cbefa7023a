// Copies of key and request records whose private keys move from one
// password to another, as a conversion between stores needs them: the
// source stays as it is, the target owns the copies.
#include "trvkmkeyringconvert.h"
#include "trvkmguard.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvkryutility.h"

#include <cstring>
#include <memory>

namespace {

// Moves records from one container to another while changing the password on their private keys.
// Null entries are skipped; every other record is copied, and if the two passwords differ the
// copy's key is decrypted and encrypted again in place before the target takes the copy. The two
// privateKeyOf overloads hide where a record type keeps its encrypted key, so one template serves
// both public functions.
EncryptedPrivateKeyInfo* privateKeyOf(TRVASNKeyRecord& record)
{
    return record.getEncryptedPrivateKeyInfo();
}

EncryptedPrivateKeyInfo* privateKeyOf(TRVASNKeyPairRecord& record)
{
    // The key is a member of the pair record, so this overload never returns null; the null test
    // in copyWithPassword matters for key records.
    return &record.getKeyPair().privateKeyInfo;
}

template <class Record, class Container>
int copyWithPassword(Container& target, const char* targetPassword, const Container& source,
                     const char* sourcePassword)
{
    if (targetPassword == nullptr || sourcePassword == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMCMS_Guarded([&] {
        const TRVBuffer from = TRVKRYUtility::getPasswordAsBuffer(sourcePassword);
        const TRVBuffer to = TRVKRYUtility::getPasswordAsBuffer(targetPassword);
        // With equal passwords the encrypted key is copied as it stands and no decryption takes
        // place.
        const bool reencrypt = std::strcmp(sourcePassword, targetPassword) != 0;
        const unsigned int count = source.size();
        for (unsigned int i = 0; i < count; ++i) {
            const Record* record = source[i];
            if (record == nullptr)
                continue;
            std::unique_ptr<Record> copy(new Record);
            KMCMS_CopyObject(*record, *copy);
            EncryptedPrivateKeyInfo* key = privateKeyOf(*copy);
            if (reencrypt && key != nullptr) {
                PrivateKeyInfo clear(ASN_SENSITIVE);
                KMCMS_GetPrivateKeyInfo(*key, from, clear);
                KMCMS_GetEncryptedPrivateKeyInfo(clear, to, *key);
            }
            // Until push_back succeeds the unique_ptr owns the copy and frees it on a throw;
            // releasing earlier would leak it, not releasing at all would free it twice. Copies
            // appended before a failure stay in the target.
            if (target.push_back(copy.get()) == 0)
                throw std::bad_alloc();
            copy.release();
        }
        return 0;
    });
}

}  // namespace

int KMCMS_UpdateKeysWithPasswd(TRVASNKeyRecordContainer& target, const char* targetPassword,
                               const TRVASNKeyRecordContainer& source, const char* sourcePassword)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_UpdateKeysWithPasswd()");
    return copyWithPassword<TRVASNKeyRecord>(target, targetPassword, source, sourcePassword);
}

int KMCMS_UpdateKeypairsWithPasswd(TRVASNKeyPairRecordContainer& target, const char* targetPassword,
                                   const TRVASNKeyPairRecordContainer& source, const char* sourcePassword)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_UpdateKeypairsWithPasswd()");
    return copyWithPassword<TRVASNKeyPairRecord>(target, targetPassword, source, sourcePassword);
}
