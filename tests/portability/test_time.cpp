// Time conversions, checked under UTC and a zone with daylight saving.
// Expected texts from python3: time.asctime(time.gmtime(t)) and, with
// TZ=Europe/Berlin, time.asctime(time.localtime(t)).
#include "envsetting.h"
#include "trvsystime.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The zone for one test; tzset makes the conversions read it.
class Zone : public trvtest::EnvSetting {
public:
    explicit Zone(const char* zone) : EnvSetting("TZ", zone) {}
};

struct TextCase {
    long time;
    const char* text;  // without the newline
};

// Maps a null result to the text "(null)", so that a failed conversion can be compared like any
// other; a std::string must not be built from a null pointer.
std::string ctimeOf(long time)
{
    char buffer[TRV_TIME_TEXT_SIZE];
    const char* text = trv_ctime(time, buffer);
    return text != nullptr ? text : "(null)";
}

TEST(TrvTime, CtimeUnderUtc)
{
    Zone utc("UTC");
    // 951782400 falls on the leap day of a century year, -1 lies one second before the epoch, and
    // 253402300799 is the last second with a four-digit year.
    const TextCase cases[] = {
        {0, "Thu Jan  1 00:00:00 1970"},
        {951782400, "Tue Feb 29 00:00:00 2000"},
        {2147483647, "Tue Jan 19 03:14:07 2038"},
        {2147483648, "Tue Jan 19 03:14:08 2038"},  // past the 32-bit end
        {-1, "Wed Dec 31 23:59:59 1969"},
        {253402300799, "Fri Dec 31 23:59:59 9999"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(ctimeOf(c.time), std::string(c.text) + "\n") << c.time;
}

TEST(TrvTime, CtimeUnderDaylightSaving)
{
    Zone berlin("Europe/Berlin");
    // Berlin is one hour ahead of UTC in winter and two in summer: 1625140800 is 12:00 UTC and
    // reads 14:00. The last two cases are one second apart, yet the local clock goes from 01:59:59
    // to 03:00:00.
    const TextCase cases[] = {
        {0, "Thu Jan  1 01:00:00 1970"},
        {1625140800, "Thu Jul  1 14:00:00 2021"},
        {1640995200, "Sat Jan  1 01:00:00 2022"},
        {1616893199, "Sun Mar 28 01:59:59 2021"},  // the second before the change
        {1616893200, "Sun Mar 28 03:00:00 2021"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(ctimeOf(c.time), std::string(c.text) + "\n") << c.time;
}

TEST(TrvTime, BrokenDownTimes)
{
    Zone berlin("Europe/Berlin");
    struct Case {
        long time;
        // utcYday counts from 0, so 28 March is 31 + 28 + 27 = 86.
        int localHour, localDst, utcHour, utcYday;
    } cases[] = {
        {1625140800, 14, 1, 12, 181},
        {1640995200, 1, 0, 0, 0},
        {1616893200, 3, 1, 1, 86},
    };
    for (const Case& c : cases) {
        tm local {}, utc {};
        EXPECT_EQ(trv_localtime(c.time, &local), &local);
        EXPECT_EQ(trv_gmtime(c.time, &utc), &utc);
        EXPECT_EQ(local.tm_hour, c.localHour) << c.time;
        EXPECT_EQ(local.tm_isdst, c.localDst) << c.time;
        EXPECT_EQ(utc.tm_hour, c.utcHour) << c.time;
        EXPECT_EQ(utc.tm_yday, c.utcYday) << c.time;
        EXPECT_EQ(utc.tm_isdst, 0) << "UTC never goes through local time";
        // Turning the fields back into seconds checks them together. It comes last because timegm
        // may rewrite the struct it is given.
        EXPECT_EQ(timegm(&utc), c.time);
    }
}

TEST(TrvTime, CallerCopiesAreIndependent)
{
    // The C library's gmtime and asctime keep results in shared static storage. Here both
    // conversions run before the first result is checked, so a shared buffer would show the second
    // time in both.
    tm first {}, second {};
    trv_gmtime(0, &first);
    trv_gmtime(1640995200, &second);
    // tm_year counts from 1900.
    EXPECT_EQ(first.tm_year, 70);
    EXPECT_EQ(second.tm_year, 122);
    char a[TRV_TIME_TEXT_SIZE], b[TRV_TIME_TEXT_SIZE];
    EXPECT_STREQ(trv_asctime(&first, a), "Thu Jan  1 00:00:00 1970\n");
    EXPECT_STREQ(trv_asctime(&second, b), "Sat Jan  1 00:00:00 2022\n");
    // Read again after the second text was written, to show that a was left alone.
    EXPECT_STREQ(a, "Thu Jan  1 00:00:00 1970\n");
}

TEST(TrvTime, UnrepresentableTimesGiveNull)
{
    Zone utc("UTC");
    // One second past the last case that converts under UTC. A four-digit year takes 25 characters
    // with the newline, plus the terminating zero; a fifth digit would need a 27th byte.
    EXPECT_EQ(ctimeOf(253402300800), "(null)") << "year 10000 does not fit 26 bytes";
    tm out {};
    // With a 64-bit long this many seconds gives a year too large for the int in tm_year.
    EXPECT_EQ(trv_gmtime(LONG_MAX, &out), nullptr);
    EXPECT_EQ(trv_localtime(LONG_MAX, &out), nullptr);
    EXPECT_EQ(trv_gmtime(0, nullptr), nullptr);
    EXPECT_EQ(trv_localtime(0, nullptr), nullptr);
    char buffer[TRV_TIME_TEXT_SIZE];
    EXPECT_EQ(trv_ctime(0, nullptr), nullptr);
    EXPECT_EQ(trv_asctime(nullptr, buffer), nullptr);
    EXPECT_EQ(trv_asctime(&out, nullptr), nullptr);
}

}  // namespace
