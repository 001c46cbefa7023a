/*
 * Folds the big-endian two's-complement octets of an INTEGER into an int64_t, dropping padding
 * before judging whether the value fits.
 */
#include "trvint64.h"

#include "trvasnexception.h"

#include <limits>

namespace {

const char kSource[] = "valnative/src/trvint64";

}  // namespace

int64_t readInt64(const asn_integer& integer)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    int rc = integer.get_value(bytes, length);
    // An empty value must stop here, as bytes[0] is read for the sign below.
    if (rc == 0 && length == 0)
        rc = ASN_INVALID_ENCODING;
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
    const bool negative = (bytes[0] & 0x80) != 0;
    // Sign-extension bytes carry no value.
    unsigned long first = 0;
    // A padding byte goes only if the next one keeps the sign: 00 00 7F shrinks to 7F, but 00 80
    // stays whole, or 128 would turn negative.
    while (first + 1 < length && bytes[first] == (negative ? 0xFF : 0x00) &&
           ((bytes[first + 1] & 0x80) != 0) == negative)
        ++first;
    if (length - first > 8)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // Starting from all ones extends the sign of short negatives: the single byte 80 gives -128.
    uint64_t v = negative ? ~uint64_t(0) : 0;
    for (unsigned long i = first; i < length; ++i)
        v = (v << 8) | bytes[i];
    return static_cast<int64_t>(v);
}
