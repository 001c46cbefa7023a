// The kit's Base64 decoder on hostile text, fed in two pieces at a split
// the input chooses.  What it accepts must survive encoding and decoding
// again unchanged.
#include "base64recoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = data[0] % size;
    const uint8_t* text = data + 1;
    const size_t length = size - 1;
    Base64Decoder decoder;
    decoder.init();
    SecretBytes bytes;
    const size_t first = split < length ? split : length;
    if (!decoder.update(text, first, bytes) || !decoder.update(text + first, length - first, bytes) ||
        !decoder.final(bytes))
        return 0;
    Base64Encoder encoder;
    encoder.init();
    SecretBytes encoded;
    encoder.update(bytes.data(), bytes.size(), encoded);
    encoder.final(encoded);
    Base64Decoder again;
    again.init();
    SecretBytes decoded;
    if (!again.update(encoded.data(), encoded.size(), decoded) || !again.final(decoded) || decoded != bytes)
        abort();
    return 0;
}
