#include "asn_wexotime.h"

#include "asn_record.h"
#include "asn_timetext.h"

#include <climits>

namespace {

// Seconds since 1970 of fields read as UTC.  Fields within their usual
// ranges are counted directly (timegm is sums of them there too, at many
// times the cost, and every certificate's item reads two times); timegm
// normalises the rest as the C library does.
long toSeconds(const utcDateTime& f)
{
    if (f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day <= 31 && f.hour <= 24 && f.minute <= 60 &&
        f.second <= 61) {
        const long days = long(utcDaysFromCivil(f.year, f.month, f.day));
        return ((days * 24 + long(f.hour)) * 60 + long(f.minute)) * 60 + long(f.second);
    }
    struct tm t = {};
    t.tm_year = static_cast<int>(f.year) - 1900;
    t.tm_mon = static_cast<int>(f.month) - 1;
    t.tm_mday = static_cast<int>(f.day);
    t.tm_hour = static_cast<int>(f.hour);
    t.tm_min = static_cast<int>(f.minute);
    t.tm_sec = static_cast<int>(f.second);
    return static_cast<long>(timegm(&t));
}

utcDateTime fieldsOf(const asn_time_fields& f)
{
    return utcDateTime{static_cast<uint32_t>(f.year),   static_cast<uint32_t>(f.month),
                       static_cast<uint32_t>(f.day),    static_cast<uint32_t>(f.hour),
                       static_cast<uint32_t>(f.minute), static_cast<uint32_t>(f.second), 0};
}

int secondsOf(const asn_generalizedtime& g, long& seconds)
{
    asn_time_fields f;
    int rc = g.get_value(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond,
                         f.offset_hours, f.offset_minutes);
    if (rc == 0)
        rc = asn_time_instant(f);
    if (rc == 0)
        seconds = toSeconds(fieldsOf(f));
    return rc;
}

// A tm field made 1-based or a full year.  gmtime_r gives years up to
// INT_MAX + 1900 for large seconds, so the sum saturates rather than wraps,
// and the setters refuse it.
int plus(int field, int offset)
{
    return field > INT_MAX - offset ? INT_MAX : field + offset;
}

}  // namespace

Time::Time(security_t sec) : asn_choice(sec), utcTime(sec)
{
    set_type_name("Time");
    reserve_children(2);
    asn_register_members(*this, utcTime, generalTime);
}

Time::~Time() = default;

WexoTime::WexoTime(security_t sec) : Time(sec) {}

WexoTime::~WexoTime() = default;

// The fields of the instant the selected text denotes (millisecond 0).
int WexoTime::read_fields(utcDateTime& out) const
{
    int which = selected();
    if (which < 0)
        which = utcTime.is_present() ? 0 : 1;
    asn_time_fields f;
    int rc = which == 0 ? utcTime.get_value(f.year, f.month, f.day, f.hour, f.minute, f.second,
                                            f.offset_hours, f.offset_minutes)
                        : generalTime->get_value(f.year, f.month, f.day, f.hour, f.minute,
                                                f.second, f.millisecond, f.offset_hours,
                                                f.offset_minutes);
    if (rc == 0)
        rc = asn_time_instant(f);
    if (rc == 0)
        out = fieldsOf(f);
    return rc;
}

int WexoTime::get_value(long& seconds) const
{
    utcDateTime f;
    int rc = read_fields(f);
    if (rc == 0)
        seconds = toSeconds(f);
    return rc;
}

int WexoTime::get_value(struct tm& out) const
{
    long seconds = 0;
    int rc = get_value(seconds);
    if (rc != 0)
        return rc;
    return threadsafe_gmtime(static_cast<time_t>(seconds), out) == 0 ? 0 : ASN_INVALID_VALUE;
}

int WexoTime::get_value(asn_generalizedtime& out) const
{
    struct tm t;
    int rc = get_value(t);
    if (rc != 0)
        return rc;
    return out.set_value(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                         t.tm_sec);
}

int WexoTime::get_value(utcDateTime& out) const
{
    return read_fields(out);
}

int WexoTime::set_value(const struct tm& in)
{
    const int year = plus(in.tm_year, 1900);
    const int month = plus(in.tm_mon, 1);
    // The alternative is selected first so that a failed set leaves the
    // whole time absent rather than showing the other alternative's value.
    if (in.tm_year > 149) {
        select(1);
        return generalTime->set_value(year, month, in.tm_mday, in.tm_hour, in.tm_min,
                                     in.tm_sec);
    }
    select(0);
    return utcTime.set_value(year, month, in.tm_mday, in.tm_hour, in.tm_min, in.tm_sec);
}

int WexoTime::set_value(const utcDateTime& in)
{
    return set_value(utc2tm(in));
}

int WexoTime::set_now()
{
    struct tm t;
    if (threadsafe_gmtime(time(nullptr), t) != 0)
        return ASN_INVALID_VALUE;
    return set_value(t);
}

int WexoTime::add_hours(long hours)
{
    long delta = 0;
    if (__builtin_mul_overflow(hours, 3600L, &delta))
        return ASN_INVALID_VALUE;
    return add_seconds(delta);
}

int WexoTime::add_seconds(long seconds)
{
    long now = 0;
    int rc = get_value(now);
    if (rc != 0)
        return rc;
    long later = 0;
    struct tm t;
    if (__builtin_add_overflow(now, seconds, &later) ||
        threadsafe_gmtime(static_cast<time_t>(later), t) != 0)
        return ASN_INVALID_VALUE;
    return set_value(t);
}

bool WexoTime::operator<(const WexoTime& other) const
{
    long a = 0, b = 0;
    return get_value(a) == 0 && other.get_value(b) == 0 && a - b < 0;
}

bool WexoTime::operator>(const WexoTime& other) const
{
    long a = 0, b = 0;
    return get_value(a) == 0 && other.get_value(b) == 0 && a - b > 0;
}

bool WexoTime::operator==(const WexoTime& other) const
{
    long a = 0, b = 0;
    return get_value(a) == 0 && other.get_value(b) == 0 && a == b;
}

bool WexoTime::operator>=(const WexoTime& other) const
{
    long a = 0, b = 0;
    return get_value(a) == 0 && other.get_value(b) == 0 && a - b >= 0;
}

bool WexoTime::operator>=(const asn_generalizedtime& other) const
{
    long a = 0, b = 0;
    return get_value(a) == 0 && secondsOf(other, b) == 0 && a - b >= 0;
}
