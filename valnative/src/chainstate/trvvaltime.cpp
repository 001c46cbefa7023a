#include "trvvaltime.h"

#include "trvvalcheck.h"
#include "asn_utcdatetime.h"
#include "asn_wexotime.h"

#include <ctime>

namespace {

const char kSource[] = "valnative/src/trvvaltime";

const TRVValCheck check(kSource);

// 1950-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the clock's second is
// written as a UTCTime or a GeneralizedTime and read back exactly between
// them.
const int64_t kFirstWritable = -631152000;
const int64_t kLastWritable = 253402300799;

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar
// (month 1 to 12), counted in 400-year eras.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool usualRanges(const utcDateTime& f)
{
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour <= 23 && f.minute <= 59 &&
           f.second <= 59;
}

}  // namespace

int64_t validationNow()
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now >= kFirstWritable && now <= kLastWritable)
        return now;
    WexoTime written;
    check(written.set_now(), __LINE__);
    return secondsOf(written, check, __LINE__);
}

int64_t secondsOf(const WexoTime& time, const TRVValCheck& check, int line)
{
    utcDateTime f;
    check(time.get_value(f), line);
    if (!usualRanges(f)) {
        long seconds = 0;
        check(time.get_value(seconds), line);
        return seconds;
    }
    return daysFromCivil(f.year, f.month, f.day) * 86400 + int64_t(f.hour) * 3600 + int64_t(f.minute) * 60 + f.second;
}
