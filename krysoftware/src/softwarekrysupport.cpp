/*
 * Stateless helpers that fit lengths to the kit's unsigned counts, copy bytes into result or
 * secret buffers, and trace declined requests.
 */
#include "softwarekrysupport.h"

#include "trvkryexception.h"
#include "trvtrace.h"

#include <climits>

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrysupport";
// A checked length plus up to 1024 still fits an unsigned.
const unsigned long LARGEST = UINT_MAX - 1024;

} // namespace

unsigned SoftwareKRYSupport::kitLength(unsigned long length)
{
    // With a 64-bit unsigned long, the cast alone would turn 4294967301 into 5.
    if (length > LARGEST)
        throw TRVKRYException(SOURCE, __LINE__, TRV_ERR_RANGE_EXCEEDED, "input too long for the kit");
    return static_cast<unsigned>(length);
}

TRVBuffer SoftwareKRYSupport::result(const unsigned char* bytes, unsigned length, bool sensitive)
{
    TRVBuffer out(length, bytes);
    if (sensitive)
        out.setSensitiveData();
    return out;
}

TRVBuffer SoftwareKRYSupport::result(const SecretBytes& bytes, bool sensitive)
{
    return result(bytes.data(), static_cast<unsigned>(bytes.size()), sensitive);
}

SecretBytes SoftwareKRYSupport::secretCopy(const r_buffer_t& view)
{
    // An empty view's pointer is never touched, so it may be null.
    return view.length > 0 ? SecretBytes(view.data, view.data + view.length) : SecretBytes();
}

void SoftwareKRYSupport::traceDecline(const char* source, unsigned line, const char* reason)
{
    // Without a default trace the reason is silently dropped.
    if (TRVTrace::s_defaultTracePtr != nullptr)
        TRVTrace::s_defaultTracePtr->write(source, line, TRVTRACE_KRY, TRVTRACE_KRYALGORITHM, reason);
}
