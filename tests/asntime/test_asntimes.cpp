/*
 * Checks UTCTime and GeneralizedTime values through reading, field access, setting, normalising
 * and writing. The vectors in times.vec feed one shared test, where the use template runs the same
 * steps on either type and collects the results in an Outcome for comparison. The other tests use
 * tables of their own for offsets, year limits, fractions and absent values. A rule that runs
 * through them is that a refused set leaves the value absent, while a refused normalisation leaves
 * it as it was.
 */
#include "asn_generalizedtime.h"
#include "asn_utctime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of times.vec.
struct TimeVector {
    // INVALID texts have the wrong form and do not read. IMPOSSIBLE ones read, but their fields
    // are refused on use. OK ones also yield the values listed with them.
    enum Result { OK, IMPOSSIBLE, INVALID };
    char type = 0;
    std::string text;
    Result result = INVALID;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int millisecond = 0;
    // Both parts carry the sign, so -0530 is held as -5 and -30.
    int offset_hours = 0, offset_minutes = 0;
    long seconds = 0;
};

// A missing file gives an empty vector and no error, which is why the caller checks the number of
// vectors.
std::vector<TimeVector> loadTimes()
{
    std::vector<TimeVector> out;
    std::ifstream file(TRV_TEST_DATA_DIR "/asntime/times.vec");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        TimeVector v;
        std::string result, when, offset;
        in >> v.type >> v.text >> result;
        // Any word other than "ok" or "impossible" counts as invalid.
        v.result = result == "ok" ? TimeVector::OK
                   : result == "impossible" ? TimeVector::IMPOSSIBLE
                                            : TimeVector::INVALID;
        // Invalid lines carry no date, so their fields stay 0.
        if (v.result != TimeVector::INVALID) {
            in >> when;
            sscanf(when.c_str(), "%d-%d-%dT%d:%d:%d", &v.year, &v.month, &v.day, &v.hour,
                   &v.minute, &v.second);
        }
        if (v.result == TimeVector::OK) {
            in >> v.millisecond >> offset >> v.seconds;
            if (offset == "local") {
                // Local time has no offset; the marker goes in the hours and the minutes stay 0.
                v.offset_hours = ASN_LOCAL_TIME;
            } else {
                // The sign is taken from the first character and applied to both parts, since an
                // offset such as -0030 has no sign left in its hours. For "-0530" the substrings
                // are "05" and "30".
                int sign = offset[0] == '-' ? -1 : 1;
                v.offset_hours = sign * std::stoi(offset.substr(1, 2));
                v.offset_minutes = sign * std::stoi(offset.substr(3, 2));
            }
        }
        out.push_back(v);
    }
    return out;
}

// Builds tag, length and content with a single length byte, which is right only for texts up to
// 127 bytes. A 13-character UTCTime starts with 0x17 0x0D.
std::string element(int tag, const std::string& text)
{
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(text.size()) + text;
}

// The buffer points into s without copying, so s must outlive it; do not pass a temporary that is
// gone before the buffer is used.
r_buffer_t view(const std::string& s)
{
    return r_buffer_t(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Copies the content, so the result stays valid when t is changed later, and gives "absent" when
// there is no value to get.
std::string text(const asn_octetstring& t)
{
    const unsigned char* p = nullptr;
    unsigned long n = 0;
    if (t.get_value(p, n) != 0)
        return "absent";
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string der(const asn_object& o)
{
    buffer_t out;
    if (o.write(out) != 0)
        return "error";
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

// The value's fields, as both types give them (UTCTime has no fraction).
struct Fields {
    // The -1 defaults make a field that was never filled stand out. The milliseconds start at 0
    // because the UTCTime overload does not set them and the vectors expect 0 there.
    int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1, ms = 0, oh = -1, om = -1;
};

// The two overloads hide the different argument lists, so the template below can treat both types
// alike.
int getValue(const asn_UTCtime& t, Fields& f)
{
    return t.get_value(f.y, f.mo, f.d, f.h, f.mi, f.s, f.oh, f.om);
}

int getValue(const asn_generalizedtime& t, Fields& f)
{
    return t.get_value(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms, f.oh, f.om);
}

// What each use of one text gives.
struct Outcome {
    int read = 0, get = 0, set = 0, normalized = 0;
    // Bytes still unread after the read: 0 on success, the full length when the cursor was put
    // back.
    size_t left = 0;
    Fields fields;
    std::string written, after_normalize, after_failed_set;
};

// The order matters: fields and encoding are taken before normalize, which may rewrite the value.
// Setting uses a second object, so its outcome does not depend on what was read.
template <class Time>
Outcome use(const std::string& encoded, const TimeVector& v)
{
    Outcome o;
    Time t;
    r_buffer_t in = view(encoded);
    o.read = t.read(in);
    o.left = in.length;
    o.get = getValue(t, o.fields);
    o.written = der(t);
    o.normalized = t.normalize();
    o.after_normalize = text(t);
    Time set;
    // Passes neither fraction nor offset, so acceptance depends on the date and time fields alone.
    o.set = set.set_value(v.year, v.month, v.day, v.hour, v.minute, v.second);
    o.after_failed_set = text(set);
    return o;
}

// A text of the wrong form does not read; one of the right form reads and
// is written back as read.  Its value is what the fields say when they name
// an instant, and refused with ASN_INVALID_VALUE wherever it is used when
// they do not; setting such fields is refused the same way.
TEST(TimeText, DecodingTable)
{
    std::vector<TimeVector> vectors = loadTimes();
    // Guards against a missing or shortened vector file, with which the loop would pass without
    // testing much.
    ASSERT_GT(vectors.size(), 60u);
    for (const TimeVector& v : vectors) {
        SCOPED_TRACE(v.text);
        // 23 and 24 are the universal tags of UTCTime and GeneralizedTime.
        const std::string encoded = element(v.type == 'U' ? 23 : 24, v.text);
        const Outcome o = v.type == 'U' ? use<asn_UTCtime>(encoded, v) : use<asn_generalizedtime>(encoded, v);
        if (v.result == TimeVector::INVALID) {
            EXPECT_EQ(o.read, ASN_INVALID_ENCODING);
            EXPECT_EQ(o.left, encoded.size()) << "the cursor goes back";
            // After a failed read the two types report the lack of a value with different codes.
            EXPECT_EQ(o.get, v.type == 'U' ? ASN_VALUE_NOT_SET : ASN_INVALID_ENCODING);
            continue;
        }
        ASSERT_EQ(o.read, 0);
        EXPECT_EQ(o.left, 0u);
        EXPECT_EQ(o.written, encoded) << "written back as read";
        if (v.result == TimeVector::IMPOSSIBLE) {
            EXPECT_EQ(o.get, ASN_INVALID_VALUE);
            EXPECT_EQ(o.normalized, ASN_INVALID_VALUE);
            EXPECT_EQ(o.after_normalize, v.text) << "a refused normalisation keeps the value";
            EXPECT_EQ(o.set, ASN_INVALID_VALUE);
            EXPECT_EQ(o.after_failed_set, "absent");
            continue;
        }
        EXPECT_EQ(o.get, 0);
        EXPECT_EQ(o.set, 0);
        const Fields& f = o.fields;
        EXPECT_EQ(f.y, v.year);
        EXPECT_EQ(f.mo, v.month);
        EXPECT_EQ(f.d, v.day);
        EXPECT_EQ(f.h, v.hour);
        EXPECT_EQ(f.mi, v.minute);
        EXPECT_EQ(f.s, v.second);
        EXPECT_EQ(f.ms, v.millisecond);
        EXPECT_EQ(f.oh, v.offset_hours);
        EXPECT_EQ(f.om, v.offset_minutes);
    }
}

// 0x37 is the UTCTime tag 0x17 with the constructed bit 0x20, 0x80 opens the indefinite length,
// and two zero bytes close it. Those need an explicit count, as a plain literal would end at the
// first zero.
TEST(TimeText, ConstructedFormIsAnOctetString)
{
    // UTCTime 491231235959Z in two OCTET STRING segments, indefinite length.
    std::string encoded = "\x37\x80" + element(4, "491231") + element(4, "235959Z") +
                          std::string("\0\0", 2);
    asn_UTCtime t;
    r_buffer_t in = view(encoded);
    ASSERT_EQ(t.read(in), 0);
    EXPECT_EQ(text(t), "491231235959Z");
    // The segments are joined on reading, so the value is written as one primitive element and not
    // in the form it came in.
    EXPECT_EQ(der(t), element(23, "491231235959Z"));
}

TEST(UTCTime, SetValue)
{
    struct Case {
        // Years 1950 to 2099 are accepted. Offsets may reach 14:59, and hours and minutes must not
        // have opposite signs: 0 and 30 gives +0030, while 1 and -30 is refused. The offset is
        // kept in the text, not applied to the time.
        int year, month, day, hour, minute, second, oh, om;
        int rc;
        const char* text;
    } cases[] = {
        {2049, 12, 31, 23, 59, 59, 0, 0, 0, "491231235959Z"},
        {1950, 1, 1, 0, 0, 0, 0, 0, 0, "500101000000Z"},
        {2060, 1, 1, 0, 0, 0, 0, 0, 0, "600101000000Z"},  // reads back as 1960
        {2000, 1, 1, 0, 0, 0, 0, 30, 0, "000101000000+0030"},
        {2000, 1, 1, 0, 0, 0, -5, -30, 0, "000101000000-0530"},
        {2000, 1, 1, 0, 0, 0, 14, 59, 0, "000101000000+1459"},
        {1949, 12, 31, 23, 59, 59, 0, 0, ASN_INVALID_VALUE, nullptr},
        {2100, 1, 1, 0, 0, 0, 0, 0, ASN_INVALID_VALUE, nullptr},
        {2000, 100, 1, 0, 0, 0, 0, 0, ASN_INVALID_VALUE, nullptr},
        {2000, -1, 1, 0, 0, 0, 0, 0, ASN_INVALID_VALUE, nullptr},
        {2000, 1, 1, 0, 0, 0, 15, 0, ASN_INVALID_VALUE, nullptr},
        {2000, 1, 1, 0, 0, 0, 1, -30, ASN_INVALID_VALUE, nullptr},
        {2000, 1, 1, 0, 0, 0, 0, 60, ASN_INVALID_VALUE, nullptr},
    };
    for (const Case& c : cases) {
        asn_UTCtime t;
        // A valid value is put in first, so that "absent" after a refused set shows the old one
        // was cleared.
        ASSERT_EQ(t.set_value(2001, 1, 1, 0, 0, 0), 0);
        EXPECT_EQ(t.set_value(c.year, c.month, c.day, c.hour, c.minute, c.second, c.oh, c.om),
                  c.rc)
            << c.year << "-" << c.month;
        EXPECT_EQ(text(t), c.text ? c.text : "absent") << "a failed set leaves it absent";
    }
    asn_UTCtime t;
    int y, mo, d, h, mi, s, oh, om;
    // Only the digits 60 are stored, and two-digit years from 50 up are read as 19xx.
    ASSERT_EQ(t.set_value(2060, 1, 1, 0, 0, 0), 0);
    ASSERT_EQ(t.get_value(y, mo, d, h, mi, s, oh, om), 0);
    EXPECT_EQ(y, 1960);
}

// Normalising subtracts the offset and fills in missing seconds: 00:30 on 1 January 2000 at +0100
// becomes 23:30 on 31 December 1999. The +0001 row steps back over midnight into 29 February 2000,
// a leap day.
TEST(UTCTime, Normalize)
{
    struct Case {
        const char* in;
        int rc;
        const char* out;
    } cases[] = {
        {"000101003000+0100", 0, "991231233000Z"},
        {"991231233000-0100", 0, "000101003000Z"},
        {"000301000000+0001", 0, "000229235900Z"},
        {"4912312359Z", 0, "491231235900Z"},
        {"491231223000-0100", 0, "491231233000Z"},
        // 1949 and 2050 have no UTCTime that reads back: the value stays.
        {"500101000000+0100", ASN_INVALID_VALUE, "500101000000+0100"},
        {"491231233000-0100", ASN_INVALID_VALUE, "491231233000-0100"},
        {"000101000000+1500", ASN_INVALID_VALUE, "000101000000+1500"},
    };
    for (const Case& c : cases) {
        asn_UTCtime t;
        std::string encoded = element(23, c.in);
        r_buffer_t in = view(encoded);
        // Even the +1500 text reads, because reading checks the form; the offset's range is
        // checked by normalize.
        ASSERT_EQ(t.read(in), 0) << c.in;
        EXPECT_EQ(t.normalize(), c.rc) << c.in;
        EXPECT_EQ(text(t), c.out) << c.in;
    }
    asn_UTCtime absent;
    EXPECT_EQ(absent.normalize(), ASN_VALUE_NOT_SET);
    // Once the element is optional, having no value is acceptable and there is nothing to
    // normalise.
    absent.set_optional(1);
    EXPECT_EQ(absent.normalize(), 0);
}

TEST(GeneralizedTime, SetValue)
{
    struct Case {
        // Unlike UTCTime, the offset is applied when the value is set and the text ends in Z:
        // 22:00 at -5 is stored as 03:00 the next day. Milliseconds lose their trailing zeros, so
        // 500 gives .5, 50 gives .05 and 0 gives no fraction at all.
        int year, month, day, hour, minute, second, ms, oh, om;
        int rc;
        const char* text;
    } cases[] = {
        {2050, 1, 1, 0, 0, 0, 0, 0, 0, 0, "20500101000000Z"},
        {2000, 1, 1, 22, 0, 0, 0, -5, 0, 0, "20000102030000Z"},
        {2000, 1, 1, 0, 30, 0, 0, 1, 0, 0, "19991231233000Z"},
        {2000, 3, 1, 0, 10, 0, 0, 0, 20, 0, "20000229235000Z"},
        {2001, 1, 1, 0, 0, 0, 500, 0, 0, 0, "20010101000000.5Z"},
        {2001, 1, 1, 0, 0, 0, 50, 0, 0, 0, "20010101000000.05Z"},
        {2001, 1, 1, 0, 0, 0, 5, 0, 0, 0, "20010101000000.005Z"},
        {2001, 1, 1, 0, 0, 0, 120, 0, 0, 0, "20010101000000.12Z"},
        {9999, 12, 31, 23, 59, 59, 999, 0, 0, 0, "99991231235959.999Z"},
        {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, "00010101000000Z"},
        {10000, 1, 1, 0, 0, 0, 0, 0, 0, ASN_INVALID_VALUE, nullptr},
        {2001, 1, 1, 0, 0, 0, 1000, 0, 0, ASN_INVALID_VALUE, nullptr},
        {2001, 1, 1, 0, 0, 0, 0, -15, 0, ASN_INVALID_VALUE, nullptr},
        {2001, 1, 1, 0, 0, 0, 0, -1, 30, ASN_INVALID_VALUE, nullptr},
        {2001, 1, 1, 0, 0, 100, 0, 0, 0, ASN_INVALID_VALUE, nullptr},
    };
    for (const Case& c : cases) {
        asn_generalizedtime t;
        EXPECT_EQ(t.set_value(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms, c.oh,
                              c.om),
                  c.rc)
            << c.year;
        EXPECT_EQ(text(t), c.text ? c.text : "absent") << c.year;
    }
}

// The result is in UTC with a dot before the fraction and no trailing zeros, so ",5" and ".500"
// both become ".5". A text without a zone is refused because its offset is unknown, and 23:30 at
// -0100 on the last day of 9999 would need a five-digit year.
TEST(GeneralizedTime, Normalize)
{
    struct Case {
        const char* in;
        int rc;
        const char* out;
    } cases[] = {
        {"20000101003000+0100", 0, "19991231233000Z"},
        {"20000101220000-0500", 0, "20000102030000Z"},
        {"20000101000000,5Z", 0, "20000101000000.5Z"},
        {"20000101000000.500Z", 0, "20000101000000.5Z"},
        {"20000101000000", ASN_INVALID_VALUE, "20000101000000"},
        // Times that cannot be rewritten keep their value.
        {"20000101000000+1500", ASN_INVALID_VALUE, "20000101000000+1500"},
        {"99991231233000-0100", ASN_INVALID_VALUE, "99991231233000-0100"},
    };
    for (const Case& c : cases) {
        asn_generalizedtime t;
        std::string encoded = element(24, c.in);
        r_buffer_t in = view(encoded);
        ASSERT_EQ(t.read(in), 0) << c.in;
        EXPECT_EQ(t.normalize(), c.rc) << c.in;
        EXPECT_EQ(text(t), c.out) << c.in;
    }
    asn_generalizedtime absent;
    int y, mo, d, h, mi, s, ms, oh, om;
    // For an absent value get_value and normalize return different codes, so callers cannot test
    // for one code alone.
    EXPECT_EQ(absent.get_value(y, mo, d, h, mi, s, ms, oh, om), ASN_INVALID_ENCODING);
    EXPECT_EQ(absent.normalize(), ASN_VALUE_NOT_SET);
}

}  // namespace
