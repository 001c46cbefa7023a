// The key-management library's armour readers (armour, then PEM MIC-ONLY)
// on hostile file contents.  What they accept must survive encoding and
// decoding again unchanged.
#include "trvkmarmour.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Puts the input in an anonymous memory file, because the first decoder takes a file name, then
// encodes and decodes the result in memory and aborts on any difference.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("armour", 0);
    if (fd < 0)
        return 0;
    // An empty input passes here, 0 bytes written of 0, and is decoded as an empty file.
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    // Opening this name starts at offset 0, so the write needs no rewind; fd must stay open until
    // the decode returns.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    unsigned char* out = nullptr;
    unsigned int length = 0;
    if (TRVKM_Base64DecodeFileToBuf(name.c_str(), &out, &length) == 0 && out != nullptr) {
        unsigned char* text = nullptr;
        unsigned int textLength = 0;
        unsigned char* again = nullptr;
        unsigned int againLength = 0;
        // The length test comes before memcmp, which reads length bytes of both buffers.
        if (TRVKM_Base64EncodeBufToBuf(out, length, &text, &textLength) != 0 ||
            TRVKM_Base64DecodeBufToBuf(text, textLength, &again, &againLength) != 0 || againLength != length ||
            std::memcmp(again, out, length) != 0)
            std::abort();
        TRVKM_Free(text);
        TRVKM_Free(again);
        TRVKM_Free(out);
    }
    close(fd);
    return 0;
}
