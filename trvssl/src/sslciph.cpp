/*
 * Gives a connection its SSLCipher and answers queries against it. ssl_InitCipherSuites checks the
 * configured strings against the lists from vsl_get_cipher_info, while
 * ssl_CreateStepUpCipherSuites puts fixed suites in front; both end in buildCipher, which replaces
 * the object owned by state->cipher. The getters and selectors read that object and give null when
 * there is none. A list from a getter lives inside the SSLCipher and ends with the next rebuild,
 * whereas a selected entry points into the peer's buffer.
 */
#include "sslciph.h"

#include "sslcipher.h"
#include "sslcmserror.h"
#include "trvssl.h"
#include "sslstate.h"
#include "trvtracescope.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

const char kSource[] = "trvssl/src/sslciph";
const char kStepUpSuites[] = "0A0504";
const int kAllTypes = 2;

// A field of the cipher information as a string; false when the field holds
// no terminator.
bool fieldText(const char* field, std::size_t size, std::string& text)
{
    // A result equal to size means no terminator was found within the field, so nothing beyond it
    // is read.
    const std::size_t n = strnlen(field, size);
    if (n == size)
        return false;
    text.assign(field, n);
    return true;
}

// The configured string, or the allowed one for null or empty; null when
// the given string is not allowed.
const char* checked(const char* given, const std::string& allowed, int unit)
{
    // The result points either into allowed or at given itself, so both must outlive its use;
    // ssl_InitCipherSuites keeps its strings alive until buildCipher returns.
    if (given == nullptr || *given == '\0')
        return allowed.c_str();
    return ssl_ValidateCipherString(allowed.c_str(), given, unit) == 0 ? given : nullptr;
}

void replaceCipher(SSLState& state, SSLCipher* next)
{
    ssl_DeleteCipher(state.cipher);
    state.cipher = next;
}

int buildCipher(SSLState& state, const char* v3, const char* v2)
{
    // The old lists go first, so a construction that throws leaves the state with a null cipher
    // instead of outdated lists.
    replaceCipher(state, nullptr);
    // The SSLCipher constructor reports a bad spec by throwing an int; running it in here turns
    // that into a return code.
    return cms_runCaught([&] {
        state.cipher = new SSLCipher(v3, v2);
        return 0;
    });
}

// The member pointers choose the list, so the three getters share one treatment of a null state,
// cipher or length.
const unsigned char* listOf(const SSLState* state, unsigned int* length,
                            const unsigned char* (SSLCipher::*get)() const,
                            unsigned int (SSLCipher::*getLength)() const)
{
    const SSLCipher* cipher = state != nullptr ? state->cipher : nullptr;
    if (length != nullptr)
        *length = cipher != nullptr ? (cipher->*getLength)() : 0;
    return cipher != nullptr ? (cipher->*get)() : nullptr;
}

}  // namespace

int ssl_InitCipherSuites(const char* v3Spec, const char* v2Spec, SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_InitCipherSuites");
    if (state == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    vsl_cipher_info info = {};
    const int rc = vsl_get_cipher_info(kAllTypes, &info, nullptr);
    if (rc != 0)
        return rc;
    std::string allowedV3, allowedV2;
    if (!fieldText(info.v3CipherSpecs, sizeof info.v3CipherSpecs, allowedV3) ||
        !fieldText(info.v2CipherSpecs, sizeof info.v2CipherSpecs, allowedV2))
        return SSL_ERR_BAD_PARAMETER;
    const char* v3 = v3Spec;
    // Either protocol bit is enough, as both share the V3 list. With neither set the string skips
    // this check but still reaches the SSLCipher constructor, which refuses entries it does not
    // know.
    if (state->enabledProtocols & (SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1)) {
        v3 = checked(v3Spec, allowedV3, 2);
        if (v3 == nullptr)
            return SSL_ERR_BAD_V3_CIPHER;
    }
    const char* v2 = v2Spec;
    if (state->enabledProtocols & SSL_PROTOCOL_SSLV2) {
        v2 = checked(v2Spec, allowedV2, 1);
        if (v2 == nullptr)
            return SSL_ERR_BAD_V2_CIPHER;
    }
    return buildCipher(*state, v3, v2);
}

int ssl_ValidateCipherString(const char* allowed, const char* given, int unit)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_ValidateCipherString");
    if (allowed == nullptr || given == nullptr || unit <= 0)
        return -1;
    std::string entries(allowed);
    std::string wanted(given);
    // Only the given string is raised to upper case; allowed is compared as it stands.
    for (char& c : wanted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t u = static_cast<std::size_t>(unit);
    std::size_t matches = 0;
    // With unit 2 and allowed "0A0504", the given "050a" matches twice, and 2 * 2 equals its
    // length, so it passes. "0505" matches once only and fails.
    for (std::size_t g = 0; g + u <= wanted.size(); g += u) {
        for (std::size_t a = 0; a + u <= entries.size(); a += u) {
            if (entries.compare(a, u, wanted, g, u) == 0) {
                // Overwriting keeps the later entries at their offsets, and wanted, built from a C
                // string, can hold no NUL to match the blanks.
                entries.replace(a, u, u, '\0');  // used up: cannot match twice
                ++matches;
                break;
            }
        }
    }
    // Also refuses a trailing partial entry: "050" with unit 2 gives one match, and 2 is not 3. An
    // empty string passes.
    return matches * u == wanted.size() ? 0 : -1;
}

int ssl_CreateStepUpCipherSuites(SSLState* state, const char* configuredV3)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_CreateStepUpCipherSuites");
    if (state == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    // Being first, these suites are preferred over the configured ones. A suite named again in
    // configuredV3 is listed twice, which does not change the choice, since the first copy
    // decides.
    std::string v3 = kStepUpSuites;
    if (configuredV3 != nullptr)
        v3 += configuredV3;
    return buildCipher(*state, v3.c_str(), nullptr);
}

void ssl_DeleteCipher(SSLCipher* cipher)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_DeleteCipher");
    delete cipher;
}

const unsigned char* ssl_GetV2CipherSuite(const SSLState* state, unsigned int* length)
{
    return listOf(state, length, &SSLCipher::GetV2CipherSuites, &SSLCipher::GetV2CipherSuitesLen);
}

const unsigned char* ssl_GetV3CipherSuite(const SSLState* state, unsigned int* length)
{
    return listOf(state, length, &SSLCipher::GetV3CipherSuites, &SSLCipher::GetV3CipherSuitesLen);
}

const unsigned char* ssl_GetV3CipherSuiteInV2(const SSLState* state, unsigned int* length)
{
    return listOf(state, length, &SSLCipher::GetV3CipherSuitesInV2Format,
                  &SSLCipher::GetV3CipherSuitesInV2FormatLen);
}

const unsigned char* ssl_SelectV3Cipher(const SSLState* state, const unsigned char* peer, unsigned int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_SelectV3Cipher");
    return state != nullptr && state->cipher != nullptr ? state->cipher->SelectV3Cipher(peer, length, 2) : nullptr;
}

const unsigned char* ssl_SelectV3CipherFromV2(const SSLState* state, const unsigned char* peer, unsigned int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_SelectV3CipherFromV2");
    if (state == nullptr || state->cipher == nullptr)
        return nullptr;
    // The connection's three-byte entries all begin with 0x00, so a peer entry with another first
    // byte cannot match. For a match on 00 00 0A, the result points at 00 0A.
    const unsigned char* entry = state->cipher->SelectV3Cipher(peer, length, 3);
    return entry != nullptr ? entry + 1 : nullptr;
}

const unsigned char* ssl_SelectV2Cipher(const SSLState* state, const unsigned char* peer, unsigned int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ssl_SelectV2Cipher");
    return state != nullptr && state->cipher != nullptr ? state->cipher->SelectV2Cipher(peer, length, 3) : nullptr;
}

int GetIsV3CipherIncluded(const unsigned char* suite, const unsigned char* list, unsigned int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "GetIsV3CipherIncluded");
    // The suite is passed as an own list of exactly one entry, so the preference search becomes a
    // membership test.
    return SSLCipher::SelectCipher(suite, 2, list, length, 2) != nullptr ? 1 : 0;
}
