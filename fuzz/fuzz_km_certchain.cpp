// Hostile framed certificate chains (3-byte big-endian length, DER, ...)
// for the key-management chain validation, through the internal form with
// validators that have no data sources (the public form adds only the
// handle lookup and the first length field).  Lengths that do not fill the
// input exactly must be refused with 571002, reading nothing outside it.
#include "trvkm.h"
#include "trvkmvalidate.h"

#include "asn_buffer.h"
#include "trverrorcodes.h"
#include "trvexception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Whether the entries fill the input exactly, read independently of the
// library.
bool framingFits(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        if (size - at < 3)
            return false;
        const size_t length = (size_t(data[at]) << 16) | (size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            return false;
        at += length;
    }
    return size > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = TRVKM_Init();
    if (ready != 0 || size < 3 || size > 0xFFFFFF)
        return 0;
    const unsigned first = (unsigned(data[0]) << 16) | (unsigned(data[1]) << 8) | data[2];
    // The view starts at the first certificate and counts its length field.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size - 3]);
    std::copy(data + 3, data + size, copy.get());
    int code = 0;
    try {
        KMCMS_ValidateCertChain(nullptr, r_buffer_t(copy.get(), size), first);
    } catch (const TRVException& failure) {
        code = failure.getError();
    }
    if (!framingFits(data, size) && code != TRV_ERR_INVALID_ARGUMENT)
        std::abort();
    return 0;
}
