// Time decoding: the bytes as a DER Time (WexoTime), UTCTime and
// GeneralizedTime element, each then read, normalised and written; and as
// interval text.
#include "asn_wexotime.h"

#include <string>

namespace {

template <class T>
void exercise(const unsigned char* data, size_t size)
{
    T time;
    r_buffer_t in(data, size);
    if (time.read(in) != 0)
        return;
    buffer_t out;
    time.write(out);
    time.normalize();
    time.write(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    exercise<asn_UTCtime>(data, size);
    exercise<asn_generalizedtime>(data, size);

    WexoTime w;
    r_buffer_t in(data, size);
    if (w.read(in) == 0) {
        long seconds = 0;
        struct tm t;
        utcDateTime fields;
        asn_generalizedtime g;
        w.get_value(seconds);
        w.get_value(t);
        w.get_value(fields);
        w.get_value(g);
        WexoTime other;
        other.set_value(fields);
        (void)(w < other);
        (void)(w >= g);
        w.add_hours(static_cast<long>(size) - 100);
        w.add_seconds(-static_cast<long>(size) * 1000003L);
        buffer_t out;
        w.write(out);
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    long seconds = 0;
    strToInterval(text.c_str(), seconds);
    return 0;
}
