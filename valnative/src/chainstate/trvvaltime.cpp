/*
 * Reads the clock and converts dates to seconds since 1970 UTC, passing the result of each runtime
 * call to a check that raises failures.
 */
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

// The check parameter hides the file's own, so a failure is raised through the caller's object.
int64_t secondsOf(const WexoTime& time, const TRVValCheck& check, int line)
{
    utcDateTime f;
    check(time.get_value(f), line);
    // A second of 60, for example, takes this branch.
    if (!usualRanges(f)) {
        long seconds = 0;
        check(time.get_value(seconds), line);
        return seconds;
    }
    // 1970-01-02 01:00:05 gives 1 * 86400 + 3600 + 5 = 90005.
    return utcDaysFromCivil(f.year, f.month, f.day) * 86400 + int64_t(f.hour) * 3600 + int64_t(f.minute) * 60 + f.second;
}
