// Sessions from an application's cache, as hostile bytes: the input is read
// as a session's byte form and as flattened certificate details, as the
// cache and a resumed legacy connection read them.  A form that is read
// writes back to the same bytes, and its details are read as well; details
// flatten back to the input unless a text holds a NUL byte (it is then cut
// there); nothing is read past the input.
#include "sslcertinfo.h"
#include "sslsession.h"
#include "trvbase.h"
#include "vslsessioninfo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void readCertInfo(const uint8_t* data, size_t size)
{
    vsl_session_info record = {};
    const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    if (UnFlattenCertInfo(&record, reinterpret_cast<const char*>(data), length) == 0) {
        char* flat = nullptr;
        int flatLength = 0;
        FlattenCertInfo(&flat, &flatLength, &record);
        if (flat == nullptr || flatLength > length || (flatLength == length && std::memcmp(flat, data, size) != 0))
            std::abort();
        trv_free(flat, nullptr);
    }
    DeleteCertInfo(&record, 0);
}

void readSession(const uint8_t* data, size_t size)
{
    SSLSession session(SSL_SESSION_V3);
    const uint32_t read = session.readBuffer(data, static_cast<uint32_t>(size));
    if (read == 0)
        return;
    if (read > size || session.getDataLen() != read)
        std::abort();
    std::vector<unsigned char> again(read);
    if (session.writeBuffer(again.data(), read) != read || std::memcmp(again.data(), data, read) != 0)
        std::abort();
    const SSLSession copy(session);
    if (copy.getDataLen() != read)
        std::abort();
    readCertInfo(copy.getPeerCertInfo(), copy.getPeerCertInfoLen());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readSession(data, size);
    readCertInfo(data, size);
    return 0;
}
