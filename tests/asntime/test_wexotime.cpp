/*
 * Checks how a time held as either a UTCTime or a GeneralizedTime is read, written, set, shifted
 * and compared. The tests encode a text or set calendar fields, ask for the instant in one or more
 * forms, and look at the bytes written back. Two rules run through them: a text that was read is
 * written back unchanged while its instant is worked out in UTC, and a time that is set or shifted
 * picks its alternative by year. Reading checks only the form of a text, so one that names no
 * instant is refused later, when its value is asked for.
 */
#include "asn_wexotime.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds a DER element of tag, length and text. The length goes into a single byte, the short
// form, so the text must stay below 128 characters.
std::string element(int tag, const std::string& text)
{
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(text.size()) + text;
}

// The result is made from a pointer into the string, so callers keep the string in a variable that
// outlives the reading.
r_buffer_t view(const std::string& s)
{
    return r_buffer_t(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// A failed write gives the word error, so a table can expect failure in the same column as an
// encoding.
std::string der(const asn_object& o)
{
    buffer_t out;
    if (o.write(out) != 0)
        return "error";
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

// Only shifts to tm's counting, years from 1900 and months from 0. Impossible fields pass through
// as they are, which the impossible rows rely on.
struct tm utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Every text of times.vec that names an instant gives the seconds GNU date
// computed for its fields, whatever TZ the test runs under; one that names
// none reads and is refused as a value, so it is never before, after or
// equal to anything.
TEST(WexoTime, SecondsMatchGnuDate)
{
    std::ifstream file(TRV_TEST_DATA_DIR "/asntime/times.vec");
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string type, text, result, when, ms, offset;
        long expected = 0;
        // Blank lines and lines of fewer than three words fail the extraction and are skipped like
        // comments.
        if (!(in >> type >> text >> result) || type[0] == '#')
            continue;
        WexoTime t;
        std::string encoded = element(type == "U" ? 23 : 24, text);
        r_buffer_t cursor = view(encoded);
        if (result == "invalid") {
            EXPECT_EQ(t.read(cursor), ASN_INVALID_ENCODING) << text;
            long ignored = 0;
            EXPECT_NE(t.get_value(ignored), 0) << text;
            continue;
        }
        in >> when;
        // The form is right but the fields name no instant, so read succeeds and the refusal comes
        // from get_value.
        if (result == "impossible") {
            ASSERT_EQ(t.read(cursor), 0) << text;
            EXPECT_EQ(der(t), encoded) << "written back as read";
            long seconds = 0;
            struct tm broken;
            utcDateTime fields;
            EXPECT_EQ(t.get_value(seconds), ASN_INVALID_VALUE) << text;
            EXPECT_EQ(t.get_value(broken), ASN_INVALID_VALUE) << text;
            EXPECT_EQ(t.get_value(fields), ASN_INVALID_VALUE) << text;
            WexoTime now;
            ASSERT_EQ(now.set_now(), 0);
            // With all of these false, a caller must not take a false t < now to mean t >= now.
            EXPECT_FALSE(t < now || t > now || t == now || t >= now || now >= t) << text;
            int y, mo, d, h, mi, s;
            sscanf(when.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
            WexoTime set;
            // The same fields given as a tm are refused too, not carried into a valid date as
            // those of a utcDateTime are.
            EXPECT_EQ(set.set_value(utc(y, mo, d, h, mi, s)), ASN_INVALID_VALUE) << text;
            EXPECT_FALSE(set.is_present());
            continue;
        }
        in >> ms >> offset >> expected;
        ASSERT_EQ(t.read(cursor), 0) << text;
        // The index follows the tag: 0 for the UTCTime, 1 for the GeneralizedTime.
        EXPECT_EQ(t.selected(), type == "U" ? 0 : 1);
        long seconds = 0;
        ASSERT_EQ(t.get_value(seconds), 0) << text;
        EXPECT_EQ(seconds, expected) << text;
        struct tm broken;
        ASSERT_EQ(t.get_value(broken), 0);
        EXPECT_EQ(timegm(&broken), expected);
        EXPECT_EQ(der(t), encoded) << "written back as read";
        ++checked;
    }
    // A file that can't be opened would run no row and pass; this floor makes it fail.
    EXPECT_GE(checked, 20);
}

// Years 1950 to 2049 go into a UTCTime, whose two digits can express them, and later ones into a
// GeneralizedTime. An earlier year is refused, and the value held before is dropped, not kept.
TEST(WexoTime, ChoosesTheAlternativeByYear)
{
    struct Case {
        struct tm when;
        int rc;
        std::string der;
    } cases[] = {
        {utc(2049, 12, 31, 23, 59, 59), 0, element(23, "491231235959Z")},
        {utc(2050, 1, 1), 0, element(24, "20500101000000Z")},
        {utc(1950, 1, 1), 0, element(23, "500101000000Z")},
        {utc(2100, 6, 1, 12), 0, element(24, "21000601120000Z")},
        {utc(1949, 12, 31, 23, 59, 59), ASN_INVALID_VALUE, "error"},
    };
    for (const Case& c : cases) {
        WexoTime t;
        ASSERT_EQ(t.set_value(utc(2060, 1, 1)), 0);  // a value in the other alternative
        EXPECT_EQ(t.set_value(c.when), c.rc) << c.der;
        EXPECT_EQ(der(t), c.der);
        long seconds = 0;
        // timegm wants a pointer it may write through, and the case is const.
        struct tm copy = c.when;
        if (c.rc == 0) {
            ASSERT_EQ(t.get_value(seconds), 0);
            EXPECT_EQ(seconds, timegm(&copy));
        } else {
            EXPECT_EQ(t.get_value(seconds), ASN_VALUE_NOT_SET);
            EXPECT_FALSE(t.is_present());
        }
    }
}

TEST(WexoTime, ReadsTheSelectedAlternative)
{
    // The UTCTime alternative still holds 2049 after the time moved to 2050.
    WexoTime t;
    ASSERT_EQ(t.set_value(utc(2049, 12, 31, 23, 59, 59)), 0);
    ASSERT_EQ(t.set_value(utc(2050, 1, 1)), 0);
    // Both alternatives now hold a time. Going by which one is present could give the last second
    // of 2049, 2524607999.
    EXPECT_TRUE(t.utcTime.is_present());
    long seconds = 0;
    ASSERT_EQ(t.get_value(seconds), 0);
    EXPECT_EQ(seconds, 2524608000L);  // date -u -d 2050-01-01 +%s
}

TEST(WexoTime, RoundTripOverTheWholeRange)
{
    // One instant every ~13 days from 1950 to 2200, through the text.
    for (long s = -631152000L; s < 7258118400L; s += 1123457L) {
        // The step is 13 days and 257 seconds, so the time of day shifts too and all the fields
        // vary.
        struct tm t;
        ASSERT_EQ(threadsafe_gmtime(s, t), 0);
        WexoTime w;
        ASSERT_EQ(w.set_value(t), 0) << s;
        buffer_t out;
        ASSERT_EQ(w.write(out), 0);
        WexoTime back;
        r_buffer_t in(out.data, out.length);
        ASSERT_EQ(back.read(in), 0);
        long seconds = 0;
        ASSERT_EQ(back.get_value(seconds), 0);
        ASSERT_EQ(seconds, s);
    }
}

TEST(WexoTime, Arithmetic)
{
    WexoTime t;
    ASSERT_EQ(t.set_value(utc(2000, 1, 1, 0, 30)), 0);
    // An hour before 00:30 falls in 1999, which the UTCTime writes as 99.
    ASSERT_EQ(t.add_hours(-1), 0);
    EXPECT_EQ(der(t), element(23, "991231233000Z"));
    // The 1800 seconds reach midnight of 1 January 2000, and 366 days then cross that leap year
    // into 2001.
    ASSERT_EQ(t.add_seconds(1800 + 86400 * 366), 0);
    EXPECT_EQ(der(t), element(23, "010101000000Z"));

    ASSERT_EQ(t.set_value(utc(2049, 12, 31, 23, 59, 59)), 0);
    ASSERT_EQ(t.add_seconds(1), 0);
    EXPECT_EQ(der(t), element(24, "20500101000000Z"));
    // The boundary works both ways: 365 days back from 2050 is 1 January 2049, and the UTCTime is
    // selected again.
    ASSERT_EQ(t.add_hours(-24 * 365), 0);
    EXPECT_EQ(der(t), element(23, "490101000000Z"));

    // This many hours times 3600 doesn't fit a long, so the shift is refused.
    EXPECT_EQ(t.add_hours(LONG_MAX), ASN_INVALID_VALUE);
    // gmtime_r still breaks these seconds down, to a tm year near INT_MAX:
    // refused without the full year wrapping round.
    ASSERT_EQ(t.set_value(utc(2000, 1, 1)), 0);
    EXPECT_EQ(t.add_seconds(67767976233316800L), ASN_INVALID_VALUE);
    // The refused shift leaves no time behind, so the old value can't pass for the result.
    EXPECT_FALSE(t.is_present());
    WexoTime empty;
    // Nothing selected and no UTCTime: the GeneralizedTime has no text.
    EXPECT_EQ(empty.add_hours(1), ASN_INVALID_ENCODING);
    EXPECT_EQ(empty.add_seconds(1), ASN_INVALID_ENCODING);
}

TEST(WexoTime, Comparisons)
{
    WexoTime a, b, c, unset;
    ASSERT_EQ(a.set_value(utc(2049, 12, 31, 23, 59, 59)), 0);
    ASSERT_EQ(b.set_value(utc(2050, 1, 1)), 0);
    ASSERT_EQ(c.set_value(utc(2049, 12, 31, 23, 59, 59)), 0);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(a > b);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a >= c);
    EXPECT_TRUE(b >= a);
    EXPECT_FALSE(a >= b);
    // An unreadable side makes every comparison false.
    EXPECT_FALSE(unset < a);
    EXPECT_FALSE(a < unset);
    EXPECT_FALSE(unset > a);
    // Like a NaN, an unset time is not equal even to itself.
    EXPECT_FALSE(unset == unset);
    EXPECT_FALSE(a >= unset);

    asn_generalizedtime g;
    ASSERT_EQ(g.set_value(2049, 12, 31, 23, 59, 59, 900), 0);  // the fraction is ignored
    // Whole seconds are compared, so 23:59:59 counts as no earlier than 23:59:59.900.
    EXPECT_TRUE(a >= g);
    EXPECT_FALSE(WexoTime() >= g);
    ASSERT_EQ(g.set_value(2050, 1, 1, 0, 0, 0), 0);
    EXPECT_FALSE(a >= g);
    EXPECT_TRUE(b >= g);
    asn_generalizedtime none;
    EXPECT_FALSE(b >= none);
}

TEST(WexoTime, OtherForms)
{
    WexoTime t;
    std::string encoded = element(23, "000101003000+0100");
    r_buffer_t in = view(encoded);
    ASSERT_EQ(t.read(in), 0);
    utcDateTime f;
    ASSERT_EQ(t.get_value(f), 0);
    // The instant: 00:30 at +01:00 is 23:30 UTC the day (and year) before.
    EXPECT_EQ(f.year, 1999u);
    EXPECT_EQ(f.month, 12u);
    EXPECT_EQ(f.day, 31u);
    EXPECT_EQ(f.hour, 23u);
    EXPECT_EQ(f.minute, 30u);
    asn_generalizedtime g;
    ASSERT_EQ(t.get_value(g), 0);
    // The conversion gives a GeneralizedTime even for 1999; the choice by year applies to what a
    // WexoTime itself holds.
    EXPECT_EQ(der(g), element(24, "19991231233000Z"));

    utcDateTime d = {2051, 2, 29, 0, 0, 0, 0};  // not a leap year: 1 March
    ASSERT_EQ(t.set_value(d), 0);
    EXPECT_EQ(der(t), element(24, "20510301000000Z"));
    // Years a tm cannot hold are refused, not wrapped into range.
    for (uint32_t year : {0x80000000u, 0xFFFFFFFFu}) {
        utcDateTime far = {year, 1, 1, 0, 0, 0, 0};
        EXPECT_EQ(t.set_value(far), ASN_INVALID_VALUE) << year;
    }

    time_t before = time(nullptr);
    ASSERT_EQ(t.set_now(), 0);
    long now = 0;
    ASSERT_EQ(t.get_value(now), 0);
    EXPECT_GE(now, before);
    EXPECT_LE(now, time(nullptr));
}

// A time with a zone offset is the instant it denotes; what the toolkit
// writes of it ends in Z, and the text read is written back unchanged.
TEST(WexoTime, OffsetTimesGiveTheirInstant)
{
    struct Case {
        int tag;
        const char* text;
        utcDateTime instant;
        const char* generalized;   // WexoTime::get_value (asn_generalizedtime)
    };
    // The offset is subtracted: midnight at +10:00 is 14:00 UTC the day before, and 23:30 at
    // -14:00 is 13:30 UTC the day after. The text 4912312359-0001 has no seconds and is a UTCTime,
    // although its instant, 23:59 plus one minute, already lies in 2050.
    const Case cases[] = {
        {23, "990630000000+1000", {1999, 6, 29, 14, 0, 0, 0}, "19990629140000Z"},
        {23, "991231230000-0100", {2000, 1, 1, 0, 0, 0, 0}, "20000101000000Z"},
        {23, "000301003000+0100", {2000, 2, 29, 23, 30, 0, 0}, "20000229233000Z"},
        {23, "4912312359-0001", {2050, 1, 1, 0, 0, 0, 0}, "20500101000000Z"},
        {24, "19990630000000+1000", {1999, 6, 29, 14, 0, 0, 0}, "19990629140000Z"},
        {24, "20001231233000-1400", {2001, 1, 1, 13, 30, 0, 0}, "20010101133000Z"},
    };
    for (const Case& c : cases) {
        WexoTime t;
        const std::string encoded = element(c.tag, c.text);
        r_buffer_t in = view(encoded);
        ASSERT_EQ(t.read(in), 0) << c.text;
        utcDateTime f;
        ASSERT_EQ(t.get_value(f), 0) << c.text;
        EXPECT_TRUE(utcEQ(f, c.instant)) << c.text << ": " << f.year << "-" << f.month << "-" << f.day
                                         << " " << f.hour << ":" << f.minute;
        asn_generalizedtime g;
        ASSERT_EQ(t.get_value(g), 0) << c.text;
        EXPECT_EQ(der(g), element(24, c.generalized)) << c.text;
        EXPECT_TRUE(t >= g) << c.text;
        EXPECT_EQ(gen2utc(g).hour, c.instant.hour) << c.text;
        // Comes after the conversions, which must not alter the text held.
        EXPECT_EQ(der(t), encoded) << c.text;

        // The same instant in another zone compares equal.
        WexoTime z;
        // Set from UTC fields, z holds a different text, and in the 2050 row the other
        // alternative, so equality has to come from the instant.
        ASSERT_EQ(z.set_value(c.instant), 0);
        EXPECT_TRUE(z == t) << c.text;
        g.empty();
        r_buffer_t zoned = view(encoded);
        // The rows tagged 23 encode a UTCTime, which is not g's type.
        if (c.tag == 24) {
            ASSERT_EQ(g.read(zoned), 0);
            EXPECT_TRUE(z >= g) << c.text;
            EXPECT_TRUE(utcEQ(gen2utc(g), c.instant)) << c.text;
        }
    }
    // An offset beyond 14 hours denotes no instant.
    WexoTime far;
    const std::string encoded = element(23, "990630000000+1500");
    r_buffer_t in = view(encoded);
    ASSERT_EQ(far.read(in), 0);
    long seconds = 0;
    EXPECT_EQ(far.get_value(seconds), ASN_INVALID_VALUE);
    EXPECT_EQ(der(far), encoded);
}

TEST(Gen2Utc, FieldsOrZero)
{
    asn_generalizedtime g;
    std::string encoded = element(24, "20000101003000.7+0100");
    r_buffer_t in = view(encoded);
    ASSERT_EQ(g.read(in), ASN_INVALID_ENCODING);  // 21 characters
    // Fourteen digits and a five-character offset make 19 characters, which is still accepted.
    encoded = element(24, "20010101003000+0100");
    in = view(encoded);
    ASSERT_EQ(g.read(in), 0);
    utcDateTime r = gen2utc(g);   // 00:30 at +01:00 is 23:30 UTC the year before
    EXPECT_EQ(r.year, 2000u);
    EXPECT_EQ(r.month, 12u);
    EXPECT_EQ(r.day, 31u);
    EXPECT_EQ(r.hour, 23u);
    EXPECT_EQ(r.minute, 30u);
    // Hour 24 names no instant: the fields of a text that does not parse.
    asn_generalizedtime late, none;
    encoded = element(24, "20001231240000+0100");
    in = view(encoded);
    ASSERT_EQ(late.read(in), 0);
    // gen2utc returns a record and no error code. A time without an instant and an unset one both
    // come back as zero fields after normalising, so day 0, which no real date has, is the sign of
    // failure.
    for (const asn_generalizedtime* t : {&late, &none}) {
        utcDateTime z = gen2utc(*t);
        EXPECT_EQ(z.month, 12u);  // month 0 is December of the year before
        EXPECT_EQ(z.day, 0u);
        EXPECT_EQ(z.hour, 0u);
    }
}

TEST(TimeChoice, Identity)
{
    Time t;
    EXPECT_STREQ(t.get_type_name(), "Time");
    EXPECT_EQ(t.get_child_count(), 2);
    EXPECT_STREQ(t.utcTime.get_type_name(), "UTCTIME");
    EXPECT_STREQ(t.generalTime->get_type_name(), "GENERALTIME");
    // These are the tag bytes that element is given for the two kinds of text.
    EXPECT_EQ(t.utcTime.get_tag(), 23u);
    EXPECT_EQ(t.generalTime->get_tag(), 24u);
}

}  // namespace
