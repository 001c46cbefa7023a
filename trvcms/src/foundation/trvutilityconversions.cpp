// TRVUtility's hexadecimal and host-string conversions.
#include "trvutility.h"

#include "trvbuffer.h"
#include "trvexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <cstdlib>
#include <vector>

namespace {

const char kSource[] = "trvcms/src/trvutility";
const int kOddLengthLine = 326;

// As strtol with base 16 reads the pair on its own: a leading non-digit
// gives 0, a non-digit second character leaves the first digit alone.
unsigned char parsePair(char high, char low)
{
    // The pair "4g" gives 4 and "g4" gives 0. strtol also accepts a leading space or sign, so " 7"
    // gives 7 and "-1" gives 0xFF.
    const char pair[3] = {high, low, '\0'};
    return static_cast<unsigned char>(std::strtol(pair, nullptr, 16) & 0xFF);
}

}  // namespace

TRVString TRVUtility::hostStringToNetString(const TRVString& text)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "hostStringToNetString");
    // The text comes back unchanged; the two host and net conversions differ only in the name they
    // trace.
    return text;
}

TRVString TRVUtility::netStringToHostString(const TRVString& text)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "netStringToHostString");
    return text;
}

TRVString TRVUtility::binaryToHexString(const r_buffer_t& bytes)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "binaryToHexString");
    static const char kDigits[] = "0123456789abcdef";
    TRVString text;
    text.reserve(static_cast<unsigned int>(bytes.length * 2));
    for (unsigned long i = 0; i < bytes.length; ++i) {
        // The high half goes first, so byte 0x3A becomes "3a"; parsePair expects the same order.
        text.push_back(kDigits[bytes.data[i] >> 4]);
        text.push_back(kDigits[bytes.data[i] & 0x0F]);
    }
    return text;
}

TRVBuffer TRVUtility::hexStringToBinary(const TRVString& hexString)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_COMMON, "hexStringToBinary");
    // Checked before the halving below, which would silently drop the last digit of an odd string.
    // An empty string passes and yields a buffer of length 0.
    if (hexString.length() % 2 != 0)
        throw TRVException(kSource, kOddLengthLine, TRV_ERR_INVALID_ARGUMENT,
                           "hexString.length() not divisible by 2 evenly");
    std::vector<unsigned char> bytes(hexString.length() / 2);
    // Characters 2i and 2i+1 make byte i: "0aFF" gives 0x0A and 0xFF, in either letter case.
    for (unsigned int i = 0; i < bytes.size(); ++i)
        bytes[i] = parsePair(hexString[2 * i], hexString[2 * i + 1]);
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.data());
}
