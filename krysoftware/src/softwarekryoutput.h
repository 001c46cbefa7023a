// Room for the output of one kit step, which the kit writes in place.  Room
// of a few bytes (a final step) is kept on the stack, as such a step mostly
// writes nothing; larger room becomes the step's result as it stands, so the
// bytes are not copied again.  Room meant for plaintext or key material is
// sensitive from the start: it is wiped when it is released, also on a
// failed step.
#ifndef KRYSOFTWARE_SOFTWAREKRYOUTPUT_H
#define KRYSOFTWARE_SOFTWAREKRYOUTPUT_H

#include "asn_buffer.h"
#include "trvbuffer.h"

#include <optional>

class SoftwareKRYOutput {
public:
    SoftwareKRYOutput(unsigned capacity, bool sensitive);
    ~SoftwareKRYOutput();
    SoftwareKRYOutput(const SoftwareKRYOutput&) = delete;
    SoftwareKRYOutput& operator=(const SoftwareKRYOutput&) = delete;

    unsigned char* data() { return m_buffer ? m_buffer->storage : m_small; }
    unsigned capacity() const { return m_capacity; }

    // The first `written` bytes (at most the capacity) as the result, marked
    // sensitive when the room was; the output is used up.
    TRVBuffer take(unsigned written);

private:
    static const unsigned SMALL = 32;

    TRVBuffer empty() const;

    unsigned char m_small[SMALL];
    std::optional<buffer_t> m_buffer;  // empty while the room is m_small
    unsigned m_capacity;
    bool m_sensitive;
};

#endif
