// Small pieces the software algorithm objects share: kit lengths, result
// buffers, and the trace record of a declined request.
#ifndef KRYSOFTWARE_SOFTWAREKRYSUPPORT_H
#define KRYSOFTWARE_SOFTWAREKRYSUPPORT_H

#include "secretbytes.h"
#include "trvbuffer.h"

class SoftwareKRYSupport {
public:
    // A length the kit can take (with room for its output margins); a
    // larger one raises TRV_ERR_RANGE_EXCEEDED.
    static unsigned kitLength(unsigned long length);
    // The first `length` bytes as a new buffer, marked sensitive when asked.
    static TRVBuffer result(const unsigned char* bytes, unsigned length, bool sensitive);
    static TRVBuffer result(const SecretBytes& bytes, bool sensitive);
    static SecretBytes secretCopy(const r_buffer_t& view);
    // The reason a maker declines, on the default trace (TRVTRACE_KRY,
    // TRVTRACE_KRYALGORITHM).
    static void traceDecline(const char* source, unsigned line, const char* reason);
};

#endif
