/*
 * Checks arithmetic on a calendar record of seven unsigned fields: normalising it, comparing it,
 * converting it to and from struct tm, and turning an interval text into seconds. Expected records
 * are mostly written as printed text, so one string covers all the fields. Normalisation underlies
 * the rest, as comparison and conversion also take fields past their range and carry them first.
 * The clock tests assume no fixed time or zone.
 */
#include "asn_utcdatetime.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

utcDateTime rec(uint32_t y, uint32_t mo, uint32_t d, uint32_t h = 0, uint32_t mi = 0,
                uint32_t s = 0, uint32_t ms = 0)
{
    return utcDateTime{y, mo, d, h, mi, s, ms};
}

// The widths are minimums, so a field past its range prints in full and a failing case can show
// its raw input.
std::string show(const utcDateTime& r)
{
    char text[64];
    snprintf(text, sizeof text, "%u-%02u-%02u %02u:%02u:%02u.%03u", r.year, r.month, r.day,
             r.hour, r.minute, r.second, r.millisecond);
    return text;
}

TEST(DaysInMonth, Calendar)
{
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(2023, 2), 28);
    EXPECT_EQ(daysInMonth(2001, 1), 31);
    EXPECT_EQ(daysInMonth(2001, 4), 30);
    EXPECT_EQ(daysInMonth(2001, 12), 31);
    // A month outside 1 to 12 has no days: the answer is 0, not a neighbouring month's length.
    EXPECT_EQ(daysInMonth(2001, 13), 0);
    EXPECT_EQ(daysInMonth(2001, 0), 0);
}

// Excess moves up from milliseconds to years, with days carried by real month lengths. Month 25 of
// 2001 is two years and one month on, January 2003, and month 0 is the December before. Day 0
// stays, as nothing is borrowed for it. In the last row, 59 days past 1 January 6000 is day 60 of
// a leap year, 29 February.
TEST(UtcNormalize, CarriesUpwardsOnly)
{
    struct Case {
        utcDateTime in;
        const char* out;
    } cases[] = {
        {rec(2001, 1, 1, 23, 59, 59, 1000), "2001-01-02 00:00:00.000"},
        {rec(1999, 12, 31, 23, 59, 60), "2000-01-01 00:00:00.000"},
        {rec(2000, 2, 29, 24), "2000-03-01 00:00:00.000"},
        {rec(1900, 2, 29), "1900-03-01 00:00:00.000"},
        {rec(2001, 25, 1), "2003-01-01 00:00:00.000"},
        {rec(2001, 0, 15), "2000-12-15 00:00:00.000"},
        {rec(2001, 1, 0), "2001-01-00 00:00:00.000"},
        {rec(2001, 1, 366), "2002-01-01 00:00:00.000"},
        {rec(2000, 1, 1, 0, 0, 0, 86400000), "2000-01-02 00:00:00.000"},
        // 400 Gregorian years are 146097 days from any start.
        {rec(2000, 3, 1 + 146097), "2400-03-01 00:00:00.000"},
        {rec(2000, 1, 1 + 10 * 146097 + 59), "6000-02-29 00:00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(utcCopy(c.in)), c.out) << show(c.in);
}

TEST(UtcCompare, FieldsInOrderAfterNormalising)
{
    utcDateTime a = rec(2001, 5, 6, 7, 8, 9, 10);
    utcDateTime hourLater = rec(2001, 5, 6, 8, 8, 9, 10);
    EXPECT_FALSE(utcEQ(a, hourLater));
    EXPECT_TRUE(utcNE(a, hourLater));
    EXPECT_TRUE(utcLT(a, hourLater));
    EXPECT_TRUE(utcLE(a, hourLater));
    EXPECT_FALSE(utcGT(a, hourLater));
    EXPECT_FALSE(utcGE(a, hourLater));
    EXPECT_TRUE(utcGT(hourLater, a));

    // Equal once normalised: 60 minutes past 7:08 is 8:08.
    utcDateTime sameAsLater = rec(2001, 5, 6, 7, 68, 9, 10);
    EXPECT_TRUE(utcEQ(sameAsLater, hourLater));
    EXPECT_TRUE(utcLE(sameAsLater, hourLater));
    EXPECT_TRUE(utcGE(sameAsLater, hourLater));

    EXPECT_TRUE(utcLT(rec(2001, 12, 31, 23, 59, 59, 999), rec(2002, 1, 1)));
    EXPECT_TRUE(utcLT(rec(2001, 1, 1, 0, 0, 0, 1), rec(2001, 1, 1, 0, 0, 0, 2)));
}

TEST(UtcTm, RoundTrip)
{
    // Second 60 carries all the way into 2050, so tm_year is 2050 - 1900 = 150.
    struct tm t = utc2tm(rec(2049, 12, 31, 23, 59, 60));
    EXPECT_EQ(t.tm_year, 150);
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_EQ(t.tm_min, 0);
    EXPECT_EQ(t.tm_sec, 0);
    EXPECT_EQ(t.tm_isdst, 0);
    // 1 January 2050 is a Saturday, so this 0 shows that the weekday is not computed.
    EXPECT_EQ(t.tm_wday, 0);
    EXPECT_EQ(t.tm_yday, 0);
    EXPECT_EQ(show(tm2utc(t)), "2050-01-01 00:00:00.000");
}

TEST(UtcNow, MatchesTheClock)
{
    // The clock may tick between the calls, so the result is held between two readings.
    time_t before = time(nullptr);
    utcDateTime now = utcNow();
    time_t after = time(nullptr);
    struct tm t = utc2tm(now);
    time_t seconds = timegm(&t);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(now.millisecond, 0u);
}

TEST(ThreadsafeBreakdown, UtcAndLocal)
{
    struct tm t = {};
    ASSERT_EQ(threadsafe_gmtime(2524607999, t), 0);  // date -u -d @2524607999
    EXPECT_EQ(t.tm_year + 1900, 2049);
    EXPECT_EQ(t.tm_mon + 1, 12);
    EXPECT_EQ(t.tm_mday, 31);
    EXPECT_EQ(t.tm_hour, 23);
    struct tm local = {};
    ASSERT_EQ(threadsafe_localtime(2524607999, local), 0);
    // mktime undoes the breakdown in the same zone, so the check holds whatever TZ is set.
    EXPECT_EQ(mktime(&local), 2524607999);
}

// A lone number counts hours. With units, they must run in falling order from w to s, each at most
// once, and each number needs its unit.
TEST(StrToInterval, Table)
{
    const long day = 86400;
    struct Case {
        const char* text;
        int rc;
        long seconds;
    } cases[] = {
        {"2", 0, 7200},
        {"  2  ", 0, 7200},
        {"-3", 0, -3 * 3600},
        {"1d", 0, day},
        {"1h30m", 0, 5400},
        {"1w 2d", 0, 9 * day},
        {"1 w 2 d 3 h 4 m 5 s", 0, 9 * day + 3 * 3600 + 4 * 60 + 5},
        {"90s", 0, 90},
        {"1w1s", 0, 7 * day + 1},
        {"", 0, 0},
        {"1d2w", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"5x", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"1h30", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"h", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"1d1d", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"1d x", ASN_ERR_INTERVAL_SYNTAX, 0},
        // Totals beyond a long are refused, not wrapped.
        {"9223372036854775807", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"99999999999999999999w", ASN_ERR_INTERVAL_SYNTAX, 0},
        {"9223372036854775w", ASN_ERR_INTERVAL_SYNTAX, 0},
    };
    for (const Case& c : cases) {
        // No case expects this start value, so a refusal and an empty text are both seen to set
        // the result to 0.
        long seconds = 12345;
        EXPECT_EQ(strToInterval(c.text, seconds), c.rc) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
}

}  // namespace
