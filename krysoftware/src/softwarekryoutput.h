// Room for the output of one kit step, which the kit writes in place and
// which then becomes the step's result as it stands: the bytes are not
// copied again.  Room meant for plaintext or key material is sensitive from
// the start, so it is wiped when it is released, also on a failed step.
#ifndef KRYSOFTWARE_SOFTWAREKRYOUTPUT_H
#define KRYSOFTWARE_SOFTWAREKRYOUTPUT_H

#include "asn_buffer.h"
#include "trvbuffer.h"

#include <memory>

class SoftwareKRYOutput {
public:
    SoftwareKRYOutput(unsigned capacity, bool sensitive);

    unsigned char* data() { return m_buffer->storage; }
    unsigned capacity() const { return m_capacity; }

    // The first `written` bytes (at most the capacity) as the result, marked
    // sensitive when the room was; the output is used up.
    TRVBuffer take(unsigned written);

private:
    std::unique_ptr<buffer_t> m_buffer;
    unsigned m_capacity;
    bool m_sensitive;
};

#endif
