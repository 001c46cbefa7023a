/*
 * Configures the process-wide trace object from environment variables, at most once per process.
 * The switch tables are reduced to one component mask and one level mask, and the trace is turned
 * on with both only if a usable file name is given.
 */
#include "trv_tracesetup.h"

#include "trvtrace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Switch {
    const char* name;
    unsigned long bit;
};

const Switch kComponents[] = {
    {"TRVTRACE_COMMON", TRVTRACE_COMMON}, {"TRVTRACE_ASN", TRVTRACE_ASN}, {"TRVTRACE_KRY", TRVTRACE_KRY},
    {"TRVTRACE_DB", TRVTRACE_DB},         {"TRVTRACE_VAL", TRVTRACE_VAL}, {"TRVTRACE_CMS", TRVTRACE_CMS},
    {"TRVTRACE_SSL", TRVTRACE_SSL},       {"TRVTRACE_DSK", TRVTRACE_DSK}, {"TRVTRACE_DIR", TRVTRACE_DIR},
    {"TRVTRACE_PKCS11", TRVTRACE_PKCS11},
};

const Switch kLevels[] = {
    {"TRVTRACE_ENTRY", TRVTRACE_ENTRY},
    {"TRVTRACE_MESSAGE", TRVTRACE_MESSAGE},
    {"TRVTRACE_EXCEPTION", TRVTRACE_EXCEPTION},
    {"TRVTRACE_KRYALGORITHM", TRVTRACE_KRYALGORITHM},
    {"TRVTRACE_VALCHAIN", TRVTRACE_VALCHAIN},
};

const size_t kLongestFileName = 255;
const unsigned int kFileSize = 26214400;
const unsigned int kFileCount = 2;

// "yes" in any letter case; of a longer value only the first five
// characters count, so "yesx" is off.
bool isOn(const char* name)
{
    const char* value = secure_getenv(name);
    if (value == nullptr)
        return false;
    // The sixth character stays zero, so the word is terminated even when five are copied. The
    // cast to unsigned char is needed because toupper is undefined for negative char values.
    char word[6] = {};
    for (size_t i = 0; i < 5 && value[i] != '\0'; ++i)
        word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[i])));
    return std::strcmp(word, "YES") == 0;
}

// All ones unless some switch is on: then the sum of those switched on.
template <size_t N>
unsigned long filter(const Switch (&switches)[N])
{
    // Components and levels are filtered apart: with only TRVTRACE_SSL=yes, the component mask is
    // that single bit while the level mask stays all ones.
    unsigned long chosen = 0;
    for (const Switch& s : switches) {
        if (isOn(s.name))
            chosen |= s.bit;
    }
    return chosen != 0 ? chosen : 0xFFFFFFFFUL;
}

void setUp()
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace == nullptr)
        return;
    const unsigned long components = filter(kComponents);
    const unsigned long levels = filter(kLevels);
    // Turned off before the file name is looked at, so a missing, empty or overlong name leaves
    // the trace off.
    trace->turnOff();
    const char* file = secure_getenv("TRV_TRACE_FILE");
    if (file == nullptr)
        return;
    const size_t length = std::strlen(file);
    if (length < 1 || length > kLongestFileName)
        return;
    const unsigned long options = 0;
    trace->turnOn(options, components, levels, file, kFileSize, kFileCount);
}

std::once_flag s_traceSetUp;

}  // namespace

void trv_setUpTrace()
{
    // Callers that arrive while setUp is running wait until it has finished, so none of them
    // returns to a half-configured trace.
    std::call_once(s_traceSetUp, setUp);
}
