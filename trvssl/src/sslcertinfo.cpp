/*
 * Packs the 13 certificate strings of a session record into one run of length-prefixed entries and
 * rebuilds them from it. Both directions walk SSL_CertInfoFields, so that table's order is the
 * stored format. FlattenCertInfo measures first, then lets StoreData append entry by entry;
 * UnFlattenCertInfo reads back through GetDataString and drops all strings again when one entry
 * fails. The strings belong to the record until DeleteCertInfo releases them.
 */
#include "sslcertinfo.h"

#include "sslerr.h"
#include "vslsessioninfo.h"
#include "trvbase.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cstring>

// Entries carry no tag, so reordering this table would silently put strings from data flattened
// earlier into the wrong fields.
char* vsl_session_info::* const SSL_CertInfoFields[13] = {
    &vsl_session_info::serialNumber,          &vsl_session_info::subjectCommonName,
    &vsl_session_info::subjectLocality,       &vsl_session_info::subjectStateOrProvince,
    &vsl_session_info::subjectCountry,        &vsl_session_info::subjectOrganization,
    &vsl_session_info::subjectOrganizationalUnit, &vsl_session_info::issuerCommonName,
    &vsl_session_info::issuerLocality,        &vsl_session_info::issuerStateOrProvince,
    &vsl_session_info::issuerCountry,         &vsl_session_info::issuerOrganization,
    &vsl_session_info::issuerOrganizationalUnit,
};

namespace {

const char kSource[] = "trvssl/src/sslcertinfo";
const int kLongestEntry = 0xFFFF;
const int kLengthBytes = 2;

using Field = char* vsl_session_info::*;
const auto& kFields = SSL_CertInfoFields;

// Stops at 65535, the most two length bytes can hold, so the measured total agrees with what
// StoreData writes for an overlong string.
int entryLength(const char* text)
{
    return text != nullptr ? static_cast<int>(strnlen(text, kLongestEntry)) : 0;
}

void freeStrings(vsl_session_info& record)
{
    for (Field f : kFields) {
        trv_free(record.*f, nullptr);
        record.*f = nullptr;
    }
}

}  // namespace

void FlattenCertInfo(char** out, int* outLength, const vsl_session_info* record)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "FlattenCertInfo");
    if (out == nullptr || outLength == nullptr)
        return;
    *out = nullptr;
    *outLength = 0;
    if (record == nullptr)
        return;
    // Absent strings still cost their two length bytes: a record with no strings flattens to 26
    // bytes.
    int total = 0;
    for (Field f : kFields)
        total += kLengthBytes + entryLength(record->*f);
    char* buffer = static_cast<char*>(trv_malloc(static_cast<unsigned int>(total), nullptr));
    if (buffer == nullptr)
        return;
    int position = 0;
    for (Field f : kFields)
        position = StoreData(buffer, position, record->*f, entryLength(record->*f));
    *out = buffer;
    *outLength = total;
}

int StoreData(char* buffer, int position, const char* text, int length)
{
    const int n = text != nullptr ? std::clamp(length, 0, kLongestEntry) : 0;
    // High byte first: a length of 300 is stored as 0x01 0x2C.
    buffer[position] = static_cast<char>(n >> 8);
    buffer[position + 1] = static_cast<char>(n & 0xFF);
    if (n != 0)
        std::memcpy(buffer + position + kLengthBytes, text, static_cast<std::size_t>(n));
    return position + kLengthBytes + n;
}

int UnFlattenCertInfo(vsl_session_info* record, const char* data, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "UnFlattenCertInfo");
    if (record == nullptr || (data == nullptr && length != 0) || length < 0)
        return SSL_ERR_BAD_MESSAGE;
    int position = 0;
    for (Field f : kFields) {
        // The old pointer is overwritten, not freed. A failure frees all 13 fields, including
        // those not reached yet, so they must be null on entry.
        record->*f = nullptr;
        if (GetDataString(data, length, &position, &(record->*f)) != 0) {
            freeStrings(*record);
            return SSL_ERR_BAD_MESSAGE;
        }
    }
    if (position != length) {
        freeStrings(*record);
        return SSL_ERR_BAD_MESSAGE;
    }
    return 0;
}

int GetDataString(const char* data, int length, int* position, char** text)
{
    *text = nullptr;
    const int at = *position;
    // Subtracting from length, rather than adding to the position, keeps the test free of overflow
    // for a position near the int limit.
    if (at < 0 || length - at < kLengthBytes)
        return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data) + at;
    const int n = (bytes[0] << 8) | bytes[1];
    if (length - at - kLengthBytes < n)
        return -1;
    // An empty entry yields null, so a string that was empty before flattening comes back as null.
    if (n != 0) {
        *text = static_cast<char*>(trv_malloc(static_cast<unsigned int>(n) + 1, nullptr));
        if (*text == nullptr)
            return -1;
        std::memcpy(*text, bytes + kLengthBytes, static_cast<std::size_t>(n));
        (*text)[n] = '\0';
    }
    *position = at + kLengthBytes + n;
    return 0;
}

void DeleteCertInfo(vsl_session_info* record, int freeRecord)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "DeleteCertInfo");
    if (record == nullptr)
        return;
    trv_free(record->peerCertBase64, nullptr);
    trv_free(record->sessionIdBase64, nullptr);
    freeStrings(*record);
    // Clears the freed pointers too, so a record that is kept can be filled or deleted again.
    std::memset(record, 0, sizeof *record);
    if (freeRecord == 1)
        trv_free(record, nullptr);
}
