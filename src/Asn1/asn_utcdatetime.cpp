// Calendar arithmetic on utcDateTime records and the interval parser.
#include "asn_utcdatetime.h"

#include "asn_generalizedtime.h"
#include "asn_timetext.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Days in 400 Gregorian years: moving a date by this many days moves it by
// exactly 400 years from any starting month.
const uint32_t kDaysPer400Years = 146097;

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool isLeap(uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Carries every whole unit of the lower field into the higher one.
void carry(uint32_t& low, uint32_t limit, uint32_t& high)
{
    if (low >= limit) {
        high += low / limit;
        low %= limit;
    }
}

// Goes from the largest unit to the smallest, and the first difference decides. That holds only
// for normalized records, so callers pass the results of utcCopy.
int compare(const utcDateTime& a, const utcDateTime& b)
{
    const uint32_t utcDateTime::*fields[] = {
        &utcDateTime::year, &utcDateTime::month, &utcDateTime::day, &utcDateTime::hour,
        &utcDateTime::minute, &utcDateTime::second, &utcDateTime::millisecond};
    for (auto field : fields) {
        if (a.*field != b.*field)
            return a.*field < b.*field ? -1 : 1;
    }
    return 0;
}

const char* skipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

}  // namespace

// Returns 0 for a month outside 1 to 12, so callers need a valid month before relying on the
// length.
int daysInMonth(uint32_t year, uint32_t month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && isLeap(year))
        return 29;
    return days[month - 1];
}

// Counted in 400-year eras, each 146097 days long.
int64_t utcDaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    year -= month <= 2;
    // Rounds down for negative years as well: year -1 falls in era -1, as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31 and May (306 + 2) / 5
    // = 61.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The constant makes 1 January 1970 day 0: era 4 gives 584388, the day within it is 135080,
    // and their sum is 719468.
    return era * 146097 + dayOfEra - 719468;
}

void utcNormalize(utcDateTime& r)
{
    // From the smallest unit up, since each carry can push the next one over its limit.
    carry(r.millisecond, 1000, r.second);
    carry(r.second, 60, r.minute);
    carry(r.minute, 60, r.hour);
    carry(r.hour, 24, r.day);

    // The month must be in range before the day walk asks for its length. Month 25 adds two years
    // and becomes 1; month 24 adds one and stays 12.
    if (r.month > 12) {
        r.year += (r.month - 1) / 12;
        r.month = (r.month - 1) % 12 + 1;
    } else if (r.month == 0) {
        r.month = 12;
        r.year -= 1;
    }

    // Whole 400-year cycles first keep the month walk below short.
    if (r.day > kDaysPer400Years) {
        // Using day - 1 keeps the remainder at 1 or more: day 146097 stays, while day 146098
        // becomes day 1, 400 years later.
        uint32_t cycles = (r.day - 1) / kDaysPer400Years;
        r.day -= cycles * kDaysPer400Years;
        r.year += cycles * 400;
    }
    // Takes off one month at a time: 31 April becomes 1 May. Day 0 already passes the test and is
    // left as it is.
    for (;;) {
        uint32_t length = static_cast<uint32_t>(daysInMonth(r.year, r.month));
        if (r.day <= length)
            break;
        r.day -= length;
        if (++r.month > 12) {
            r.month = 1;
            r.year += 1;
        }
    }
}

utcDateTime utcCopy(const utcDateTime& record)
{
    utcDateTime copy = record;
    utcNormalize(copy);
    return copy;
}

struct tm utc2tm(const utcDateTime& record)
{
    utcDateTime n = utcCopy(record);
    struct tm t = {};
    // Years beyond a tm's range saturate instead of wrapping to small ones.
    const uint32_t maxYear = static_cast<uint32_t>(INT_MAX) + 1900u;
    // The subtraction is unsigned; for a year before 1900 the wrapped result converts to a
    // negative tm_year, so 1899 gives -1.
    t.tm_year = n.year > maxYear ? INT_MAX : static_cast<int>(n.year - 1900u);
    t.tm_mon = static_cast<int>(n.month) - 1;
    t.tm_mday = static_cast<int>(n.day);
    t.tm_hour = static_cast<int>(n.hour);
    t.tm_min = static_cast<int>(n.minute);
    t.tm_sec = static_cast<int>(n.second);
    // The weekday and the day of the year are not computed and stay 0.
    t.tm_isdst = 0;
    return t;
}

utcDateTime tm2utc(const struct tm& t)
{
    utcDateTime r;
    r.year = static_cast<uint32_t>(t.tm_year + 1900);
    r.month = static_cast<uint32_t>(t.tm_mon + 1);
    r.day = static_cast<uint32_t>(t.tm_mday);
    r.hour = static_cast<uint32_t>(t.tm_hour);
    r.minute = static_cast<uint32_t>(t.tm_min);
    r.second = static_cast<uint32_t>(t.tm_sec);
    r.millisecond = 0;
    // Takes care of a leap second: 23:59:60 becomes 00:00:00 of the next day.
    utcNormalize(r);
    return r;
}

utcDateTime utcNow()
{
    struct tm t = {};
    threadsafe_gmtime(time(nullptr), t);
    return tm2utc(t);
}

utcDateTime gen2utc(const asn_generalizedtime& time)
{
    asn_time_fields f;
    utcDateTime r = {};
    if (time.get_value(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond,
                       f.offset_hours, f.offset_minutes) == 0 &&
        asn_time_instant(f) == 0) {
        // Milliseconds are dropped here, so two times within the same second give equal records.
        r = utcDateTime{static_cast<uint32_t>(f.year),   static_cast<uint32_t>(f.month),
                        static_cast<uint32_t>(f.day),    static_cast<uint32_t>(f.hour),
                        static_cast<uint32_t>(f.minute), static_cast<uint32_t>(f.second), 0};
    }
    utcNormalize(r);
    return r;
}

bool utcEQ(const utcDateTime& a, const utcDateTime& b)
{
    // Compares normalized copies, so 24:00 on one day equals 00:00 on the next and the caller's
    // records stay unchanged.
    return compare(utcCopy(a), utcCopy(b)) == 0;
}

bool utcNE(const utcDateTime& a, const utcDateTime& b)
{
    return !utcEQ(a, b);
}

bool utcLT(const utcDateTime& a, const utcDateTime& b)
{
    return compare(utcCopy(a), utcCopy(b)) < 0;
}

bool utcLE(const utcDateTime& a, const utcDateTime& b)
{
    return utcLT(a, b) || utcEQ(a, b);
}

bool utcGT(const utcDateTime& a, const utcDateTime& b)
{
    return !utcLE(a, b);
}

bool utcGE(const utcDateTime& a, const utcDateTime& b)
{
    return !utcLT(a, b);
}

int strToInterval(const char* text, long& seconds)
{
    // Set first, so that the early error returns leave 0 in the result.
    seconds = 0;
    if (text == nullptr)
        return ASN_ERR_INTERVAL_SYNTAX;

    errno = 0;
    char* end = nullptr;
    long number = strtol(text, &end, 10);
    // A number alone counts hours: 2 gives 7200 seconds.
    if (end != text && *skipBlanks(end) == '\0') {
        if (errno == ERANGE || __builtin_mul_overflow(number, 3600L, &seconds)) {
            // The overflow builtin stores the wrapped product even when it reports failure, so
            // clear it again.
            seconds = 0;
            return ASN_ERR_INTERVAL_SYNTAX;
        }
        return 0;
    }

    struct Unit {
        char letter;
        long factor;
    };
    // Each factor turns the running total into the next smaller unit: weeks to days, days to
    // hours, and so on down to seconds.
    static const Unit units[] = {{'w', 7}, {'d', 24}, {'h', 60}, {'m', 60}, {'s', 1}};

    const char* p = text;
    bool pending = false;
    long total = 0;
    // Units may be left out but must keep this order and not repeat. For 1d 12h, the total goes
    // from 1 to 24 hours, then 36 hours, 2160 minutes and 129600 seconds.
    for (const Unit& unit : units) {
        // A number whose letter has not matched yet is kept for the smaller units instead of being
        // read again.
        if (!pending) {
            errno = 0;
            number = strtol(p, &end, 10);
            if (end != p) {
                if (errno == ERANGE)
                    return ASN_ERR_INTERVAL_SYNTAX;
                pending = true;
                p = end;
            }
        }
        p = skipBlanks(p);
        // A number at the end of the text needs its letter here: 5m 3 is refused.
        if (*p == '\0' && pending)
            return ASN_ERR_INTERVAL_SYNTAX;
        if (*p == unit.letter) {
            if (!pending || __builtin_add_overflow(total, number, &total))
                return ASN_ERR_INTERVAL_SYNTAX;
            pending = false;
            ++p;
        }
        // Runs for absent units too, since the total must still be scaled down to seconds.
        if (__builtin_mul_overflow(total, unit.factor, &total))
            return ASN_ERR_INTERVAL_SYNTAX;
    }
    // Catches whatever no unit consumed, such as the second part of 1h 1d.
    if (*skipBlanks(p) != '\0')
        return ASN_ERR_INTERVAL_SYNTAX;
    seconds = total;
    return 0;
}

int threadsafe_localtime(time_t seconds, struct tm& out)
{
    // The _r form fills the caller's struct instead of a shared static one, so threads do not
    // overwrite each other's result.
    return localtime_r(&seconds, &out) != nullptr ? 0 : -1;
}

int threadsafe_gmtime(time_t seconds, struct tm& out)
{
    return gmtime_r(&seconds, &out) != nullptr ? 0 : -1;
}
