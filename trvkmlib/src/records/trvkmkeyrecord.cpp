// Small operations on key records: the trusted and default flags, lookups
// by label, the default key, label strings, copies, membership, validity
// periods and key sizes.  None catches: failures reach the operation that
// called them.
#include "trvkmguard.h"

#include "trvasncertificatecontainer.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "validity.h"
#include "x509_certificate.h"

#include <memory>
#include <vector>

namespace {

// Both flags are bits of the one integer in record.flags, so every read masks it and every write
// must carry the other bits over.
const long kTrusted = TRVASNKeyRecordFlags::TRUSTED;
const long kDefault = TRVASNKeyRecordFlags::DEFAULT_KEY;

// Callers pass their own __LINE__, so the exception names the place where the code was seen, not
// this helper.
[[noreturn]] void raiseASN(int line, int code)
{
    throw TRVASNException(TRVKM_CMS_SOURCE, line, code, "");
}

// Throws when the flags cannot be read, where setFlag returns the code instead.
long flagsOf(const TRVASNKeyRecord& record)
{
    long flags = 0;
    const int rc = record.flags.get_value(flags);
    if (rc != 0)
        raiseASN(__LINE__, rc);
    return flags;
}

// Changes one bit and keeps the others: with flags 0110 and bit 0010, on leaves 0110 and off gives
// 0100. Any nonzero on sets the bit. When the flags cannot be read, that code is returned and the
// record stays as it was.
int setFlag(TRVASNKeyRecord& record, long bit, unsigned char on)
{
    long flags = 0;
    const int rc = record.flags.get_value(flags);
    if (rc != 0)
        return rc;
    record.flags.set_value(on ? (flags | bit) : (flags & ~bit));
    return 0;
}

// DER gives a value exactly one encoding, so equal bytes mean equal values. Both sides are encoded
// anew on every call, which the loops below pay for each element.
bool sameEncoding(const asn_object& a, const asn_object& b)
{
    return TRVASNUtility::getDEREncoding(a) == TRVASNUtility::getDEREncoding(b);
}

// The copy is held by a unique_ptr until it is whole, so a throw in KMCMS_CopyObject frees it. The
// caller owns the result.
TRVASNKeyRecord* copyOf(const TRVASNKeyRecord& record)
{
    std::unique_ptr<TRVASNKeyRecord> copy(new TRVASNKeyRecord);
    KMCMS_CopyObject(record, *copy);
    return copy.release();
}

// Calls visit for every key record in the table's order; visit answers
// whether to go on.
template <class Visit>
void forEachKeyRecord(TRVDBManager& manager, Visit visit)
{
    std::unique_ptr<TRVDBIterator> iterator(manager.getKeyIterator());
    if (!iterator)
        throw std::bad_alloc();
    for (;;) {
        // The record lives for one turn of the loop: a visitor that wants to keep it has to take a
        // copyOf.
        std::unique_ptr<TRVASNKeyRecord> record(manager.getKeyNextRecord(*iterator));
        // A null record is the end of the table and never reaches visit.
        if (!record || !visit(*record))
            return;
    }
}

long secondsOf(const WexoTime& time)
{
    long seconds = 0;
    const int rc = time.get_value(seconds);
    if (rc != 0)
        raiseASN(__LINE__, rc);
    return seconds;
}

}  // namespace

unsigned char KMCMS_GetIsTrusted(const TRVASNKeyRecord& record)
{
    // Compared with 0 before the result narrows to unsigned char: a mask above 0xFF, such as
    // 0x100, would otherwise be cut to 0 and read as unset.
    return (flagsOf(record) & kTrusted) != 0;
}

unsigned char KMCMS_GetIsDefault(const TRVASNKeyRecord& record)
{
    // A record without a private key is not the default whatever its flag says, and its flags are
    // not even read.
    if (!KMCMS_IsEncryptedPrivateKeyInfoPresent(record))
        return 0;
    return (flagsOf(record) & kDefault) != 0;
}

int KMCMS_SetIsTrusted(TRVASNKeyRecord& record, unsigned char on)
{
    return setFlag(record, kTrusted, on);
}

// Touches this record alone. Clearing the flag on a database's earlier default is the work of
// KMCMS_KeyDbTurnOffDefault.
int KMCMS_SetIsDefault(TRVASNKeyRecord& record, unsigned char on)
{
    return setFlag(record, kDefault, on);
}

unsigned char KMCMS_IsEncryptedPrivateKeyInfoPresent(const TRVASNKeyRecord& record)
{
    return record.getEncryptedPrivateKeyInfo() != nullptr;
}

TRVASNKeyRecord* KMCMS_GetKeyByLabel(TRVDBManager& manager, const char* label)
{
    // Thrown as a plain int, so a handler for the exception classes alone would not catch it.
    if (label == nullptr)
        throw int(TRVKM_ERR_NULL_PARAMETER);
    TRVASNLabelString key;
    KMCMS_ConvertToTRVASNLabelString(label, key);
    // The caller owns the record; null means that no key has this label.
    return manager.getKeyByIndex(TRVDBManager::KEY_LABEL, key);
}

TRVASNKeyPairRecord* KMCMS_GetKeyPairByLabel(TRVDBManager& manager, const char* label)
{
    if (label == nullptr)
        throw int(TRVKM_ERR_NULL_PARAMETER);
    TRVASNLabelString key;
    KMCMS_ConvertToTRVASNLabelString(label, key);
    // Pending requests have a table of their own, which a database may lack: recreateRequest asks
    // isKeyPairEnabled before it comes here.
    return manager.getKeyPairByIndex(TRVDBManager::KEY_PAIR_LABEL, key);
}

TRVASNKeyRecord* KMCMS_GetFirstPrivateKeyRecord(TRVDBManager& manager)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_KeyDbGetFirstKeyRec()");
    // The last one with a private key in the table's order.
    std::unique_ptr<TRVASNKeyRecord> found;
    // Each match replaces the copy before it, and the visitor always goes on. With A and C holding
    // private keys and B only a certificate, the order A, B, C gives C. Null comes back when no
    // record has a private key.
    forEachKeyRecord(manager, [&](const TRVASNKeyRecord& record) {
        if (KMCMS_IsEncryptedPrivateKeyInfoPresent(record))
            found.reset(copyOf(record));
        return true;
    });
    return found.release();
}

TRVASNKeyRecord* KMCMS_KeyDbGetDefaultKeyRec(TRVDBManager& manager)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_KeyDbGetDefaultKeyRec()");
    std::unique_ptr<TRVASNKeyRecord> found;
    forEachKeyRecord(manager, [&](const TRVASNKeyRecord& record) {
        if (KMCMS_GetIsDefault(record))
            found.reset(copyOf(record));
        // Stops at the first default, so later ones are neither read nor able to replace it.
        return !found;
    });
    return found.release();
}

void KMCMS_KeyDbTurnOffDefault(TRVDBManager& manager)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_KeyDbTurnOffDefault()");
    // Collected first: the table is not rewritten under its own iterator.
    std::vector<std::unique_ptr<TRVASNKeyRecord>> defaults;
    forEachKeyRecord(manager, [&](const TRVASNKeyRecord& record) {
        if (KMCMS_GetIsDefault(record))
            defaults.emplace_back(copyOf(record));
        // Goes on to the end, so that several defaults are all collected, not just the first.
        return true;
    });
    for (std::unique_ptr<TRVASNKeyRecord>& record : defaults) {
        // Only the copy changes here; the update below finds the stored row by the record ID that
        // the copy carries.
        KMCMS_SetIsDefault(*record, 0);
        try {
            manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, *record);
        } catch (const TRVDBException& failure) {
            // A default record that is gone (a manager outside this one's
            // transactions deleted it) is no longer default.
            if (failure.getError() != TRVDB_ERR_UPDATE_RECORD_FAILED)
                throw;
        }
    }
}

void KMCMS_ConvertToTRVASNLabelString(const char* text, TRVASNLabelString& label)
{
    // The + 1 takes the terminating NUL along, and the copy gives the setter writable characters
    // apart from the caller's const text. The text must not be null, as strlen reads it at once.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    // The label is a choice: its visible alternative gets its value first and is then selected. A
    // failure of either step is raised below.
    int rc = label.visibleLabel.set_value_visible(copy.data());
    if (rc == 0)
        rc = label.select(TRVASNLabelString::VISIBLE);
    if (rc != 0)
        raiseASN(__LINE__, rc);
}

char* KMCMS_GetStringFromTRVASNLabelString(const TRVASNLabelString& label)
{
    // Callers build records and lists of it: a missing copy is a failure,
    // not a record without its label.
    char* text = trv_strdup(TRVASNUtility::getAsString(label).c_str(), nullptr);
    if (text == nullptr)
        throw std::bad_alloc();
    return text;
}

// The text up to its first NUL, as a C string of it would read.
TRVString KMCMS_GetAsString(const buffer_t& buffer)
{
    const char* text = reinterpret_cast<const char*>(buffer.data);
    // An empty buffer may have a null data pointer, so strnlen is called only when there are
    // bytes. The four bytes a, b, NUL, c give length 2; four bytes without a NUL give 4, with no
    // read past the end.
    const size_t length = buffer.length != 0 ? strnlen(text, buffer.length) : 0;
    return TRVString(text, static_cast<unsigned int>(length));
}

void KMCMS_CopyObject(const asn_object& from, asn_object& to)
{
    // The utility takes its target first, the reverse of this function's order.
    TRVASNUtility::copyASNObject(to, from);
}

// Appends to what certificates already holds, skips null entries, and stores copies that do not
// depend on records.
void KMCMS_GetCertificateContainer(const TRVASNKeyRecordContainer& records, TRVASNCertificateContainer& certificates)
{
    for (unsigned int i = 0; i < records.size(); ++i) {
        if (records[i] == nullptr)
            continue;
        std::unique_ptr<x509_certificate> copy(new x509_certificate);
        KMCMS_CopyObject(records[i]->getCertificate(), *copy);
        // Ownership passes only when push_back answers nonzero; otherwise the unique_ptr still
        // deletes the copy.
        if (certificates.push_back(copy.get()))
            copy.release();
    }
}

// Gives the caller a copy of the first record with this certificate, or null when there is none.
TRVASNKeyRecord* KMCMS_GetKeyByCertificate(const TRVASNKeyRecordContainer& records,
                                           const x509_certificate& certificate)
{
    for (unsigned int i = 0; i < records.size(); ++i)
        if (records[i] != nullptr && sameEncoding(records[i]->getCertificate(), certificate))
            return copyOf(*records[i]);
    return nullptr;
}

// Compares the whole record, not just its certificate: the same certificate stored under another
// label is no member.
int KMCMS_IsMemberKeyRec(const TRVASNKeyRecord& record, const TRVASNKeyRecordContainer& records)
{
    for (unsigned int i = 0; i < records.size(); ++i)
        if (records[i] != nullptr && sameEncoding(*records[i], record))
            return 1;
    return 0;
}

int KMCMS_IsMemberCert(const x509_certificate& certificate, const TRVASNCertificateContainer& certificates)
{
    for (unsigned int i = 0; i < certificates.size(); ++i)
        if (certificates[i] != nullptr && sameEncoding(*certificates[i], certificate))
            return 1;
    return 0;
}

int KMCMS_Within(const Validity& validity)
{
    WexoTime now;
    const int rc = now.set_now();
    if (rc != 0)
        raiseASN(__LINE__, rc);
    // The clock is read once, so both bounds are tested against the same instant.
    const long at = secondsOf(now);
    // Both ends count as inside: for 100 to 200, the times 100 and 200 are within and 201 is not.
    return secondsOf(validity.notBefore) <= at && at <= secondsOf(validity.notAfter);
}

// Equal ends are allowed, so a period lies within itself. In an outer 100 to 200, an inner 100 to
// 150 fits and 150 to 201 does not.
int KMCMS_Within(const Validity& inner, const Validity& outer)
{
    return secondsOf(outer.notBefore) <= secondsOf(inner.notBefore) &&
           secondsOf(inner.notAfter) <= secondsOf(outer.notAfter);
}

int KMCMS_GetKeySizeInBits(const TRVASNKeyRecord& record)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_SSL, "KMCMS_GetKeySizeInBits");
    // Measured from the public key in the certificate, so neither a private key nor a password is
    // needed.
    return TRVKRYUtility::getModulusBits_RSA(record.getCertificate().tbsCertificate.subjectPublicKeyInfo);
}

int KMCMS_GetKeySizeInBits(const TRVKRYKey& key)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_SSL, "KMCMS_GetKeySizeInBits");
    return TRVKRYUtility::getKeySizeInBits(key);
}
