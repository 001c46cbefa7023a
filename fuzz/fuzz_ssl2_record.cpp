// SSL 2.0 records from hostile bytes: the input is what a peer sends on a
// connection keyed with fixed RC4 and with fixed DES keys, read message by
// message and then as application data.  Every answer is a length or an
// engine code, never a read past a record; a message's data lies inside
// its record.
#include "fuzz_ssl_keys.h"
#include "sslio.h"
#include "v2states.h"

#include <cstdlib>

namespace {

void readMessages(const FuzzKeys& keys, const uint8_t* data, size_t size)
{
    V2State reader(false);
    reader.keys(keys.bulkCipher, keys.key, keys.iv);
    reader.transport.feed(Bytes(data, data + size));
    reader.transport.close();
    for (int i = 0; i < 64; ++i) {
        const int rc = SSL_ReadMessage(&reader.state);
        if (rc <= 0)
            break;
        const SSLState& s = reader.state;
        if (s.readCursor < s.readBuffer || s.readCursor + s.readRemaining > s.readBuffer + s.readBufferSize)
            std::abort();
    }
}

void readData(const FuzzKeys& keys, const uint8_t* data, size_t size)
{
    V2State reader(false);
    reader.keys(keys.bulkCipher, keys.key, keys.iv);
    reader.transport.feed(Bytes(data, data + size));
    reader.transport.close();
    unsigned char buffer[512];
    for (int i = 0; i < 64; ++i) {
        const int rc = SSL_Read(&reader.state, buffer, sizeof buffer);
        if (rc <= 0)
            break;
        if (rc > static_cast<int>(sizeof buffer))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const FuzzKeys& keys : fuzzKeys()) {
        readMessages(keys, data, size);
        readData(keys, data, size);
    }
    return 0;
}
