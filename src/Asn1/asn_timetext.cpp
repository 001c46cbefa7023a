// Time text of the ASN.1 time types.
#include "asn_timetext.h"

#include "asn_codes.h"
#include "asn_utcdatetime.h"

namespace {

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Reads n bytes without a bound of its own, so callers check the length first.
bool allDigits(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!isDigit(p[i]))
            return false;
    }
    return true;
}

// Both bytes must already be known to be digits: '4' and '7' give 47.
int twoDigits(const unsigned char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Z, or +hhmm / -hhmm ending the text exactly; anything else is malformed.
int parseZone(const unsigned char* zone, size_t left, asn_time_fields& out)
{
    if (left >= 1 && zone[0] == 'Z') {
        out.offset_hours = out.offset_minutes = 0;
        return left == 1 ? 0 : ASN_INVALID_ENCODING;
    }
    // The offset is read but not range-checked, so +9999 passes here. Two digits reach at most 99,
    // so no written offset can equal ASN_LOCAL_TIME_OFFSET.
    if (left == 5 && (zone[0] == '+' || zone[0] == '-') && allDigits(zone + 1, 4)) {
        // The sign goes on both parts, so an offset below one hour keeps its direction: -0030
        // gives 0 hours and -30 minutes.
        int sign = zone[0] == '-' ? -1 : 1;
        out.offset_hours = sign * twoDigits(zone + 1);
        out.offset_minutes = sign * twoDigits(zone + 3);
        return 0;
    }
    return ASN_INVALID_ENCODING;
}

bool inTwoDigits(int value)
{
    return value >= 0 && value <= 99;
}

// Fills from the last digit back, padding with zeros: 7 at width 2 gives 07. The width may be at
// most 4, the size of the buffer, and the value must be non-negative and fit, since higher digits
// would be lost.
void putDigits(std::string& out, int value, int width)
{
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

// Fields before a refused one are already in out, so callers pass a local string.
int putFields(std::string& out, const int* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!inTwoDigits(values[i]))
            return ASN_INVALID_VALUE;
        putDigits(out, values[i], 2);
    }
    return 0;
}

}  // namespace

int asn_parse_utctime_text(const unsigned char* text, size_t length, asn_time_fields& out)
{
    // The shortest form is YYMMDDhhmmZ, 11 bytes, and the longest YYMMDDhhmmss+hhmm, 17. The
    // length test comes first so that ten bytes can be read.
    if (length < 11 || length > 17 || !allDigits(text, 10))
        return ASN_INVALID_ENCODING;
    // Work on a local copy so that out keeps its old value when the zone is refused.
    asn_time_fields f;
    int yy = twoDigits(text);
    // Two-digit years split at 50: 50 gives 1950 and 49 gives 2049.
    f.year = yy >= 50 ? 1900 + yy : 2000 + yy;
    f.month = twoDigits(text + 2);
    f.day = twoDigits(text + 4);
    f.hour = twoDigits(text + 6);
    f.minute = twoDigits(text + 8);
    size_t zone = 10;
    // Seconds are optional. Without two digits here, the zone must start right after the minutes.
    if (length >= 12 && allDigits(text + 10, 2)) {
        f.second = twoDigits(text + 10);
        zone = 12;
    }
    int rc = parseZone(text + zone, length - zone, f);
    if (rc == 0)
        out = f;
    return rc;
}

int asn_parse_gentime_text(const unsigned char* text, size_t length, asn_time_fields& out)
{
    // 14 bytes hold the date and time alone; 19 leave room for either a +hhmm offset or a fraction
    // with Z, such as .123Z.
    if (length < 14 || length > 19 || !allDigits(text, 14))
        return ASN_INVALID_ENCODING;
    asn_time_fields f;
    f.year = twoDigits(text) * 100 + twoDigits(text + 2);
    f.month = twoDigits(text + 4);
    f.day = twoDigits(text + 6);
    f.hour = twoDigits(text + 8);
    f.minute = twoDigits(text + 10);
    f.second = twoDigits(text + 12);
    size_t pos = 14;
    // A separator without a digit after it is left in place, and parseZone then refuses it.
    if (length >= 16 && (text[14] == ',' || text[14] == '.') && isDigit(text[15])) {
        static const int weights[] = {100, 10, 1};
        pos = 15;
        // Each digit has a fixed weight, so short fractions scale correctly: .25 gives 2 * 100 + 5
        // * 10 = 250 milliseconds.
        for (int weight : weights) {
            if (pos < length && isDigit(text[pos]))
                f.millisecond += (text[pos++] - '0') * weight;
        }
        // Digits past the third are skipped, not rounded: .1239 gives 123.
        while (pos < length && isDigit(text[pos]))
            ++pos;
    }
    int rc = 0;
    if (pos == length) {
        f.offset_hours = ASN_LOCAL_TIME_OFFSET;
        f.offset_minutes = 0;
    } else {
        rc = parseZone(text + pos, length - pos, f);
    }
    if (rc == 0)
        out = f;
    return rc;
}

int asn_check_time_fields(const asn_time_fields& f)
{
    // Second 60 is refused too, so a leap second does not pass.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 59 || f.year < 0)
        return ASN_INVALID_VALUE;
    // The month has been checked by now; daysInMonth returns 0 for a month outside 1 to 12.
    if (f.day > daysInMonth(static_cast<uint32_t>(f.year), static_cast<uint32_t>(f.month)))
        return ASN_INVALID_VALUE;
    return 0;
}

int asn_time_value(asn_time_parser parse, const unsigned char* text, size_t length, asn_time_fields& out)
{
    // The caller's fields change only when both the parse and the check succeed.
    asn_time_fields f;
    int rc = parse(text, length, f);
    if (rc == 0)
        rc = asn_check_time_fields(f);
    if (rc == 0)
        out = f;
    return rc;
}

int asn_check_time_offset(int hours, int minutes)
{
    // Zero hours go with minutes of either sign, so -0030 is accepted.
    if ((hours < 0 && minutes > 0) || (hours > 0 && minutes < 0))
        return ASN_INVALID_VALUE;
    if (hours < -14 || hours > 14 || minutes < -59 || minutes > 59)
        return ASN_INVALID_VALUE;
    return 0;
}

// Expects checked fields and a checked offset. Each unit then leaves its range by less than one
// whole next unit, so a single carry is enough. Minutes go first because they can change the hour,
// and the hour can change the day.
void asn_time_to_utc(asn_time_fields& f)
{
    f.hour -= f.offset_hours;
    f.minute -= f.offset_minutes;
    f.offset_hours = f.offset_minutes = 0;
    if (f.minute < 0) {
        f.minute += 60;
        f.hour -= 1;
    } else if (f.minute > 59) {
        f.minute -= 60;
        f.hour += 1;
    }
    if (f.hour < 0) {
        f.hour += 24;
        f.day -= 1;
    } else if (f.hour > 23) {
        f.hour -= 24;
        f.day += 1;
    }
    // 00:30 on 1 March 2024 at +0100 becomes 23:30 with day 0. The month steps back to February,
    // and adding its 29 days gives 29 February.
    if (f.day < 1) {
        if (--f.month < 1) {
            f.month = 12;
            f.year -= 1;
        }
        f.day += daysInMonth(static_cast<uint32_t>(f.year), static_cast<uint32_t>(f.month));
    } else if (f.day > daysInMonth(static_cast<uint32_t>(f.year), static_cast<uint32_t>(f.month))) {
        if (++f.month > 12) {
            f.month = 1;
            f.year += 1;
        }
        f.day = 1;
    }
}

int asn_time_instant(asn_time_fields& f)
{
    // This test must come before the offset check, which would refuse the marker value 100 as out
    // of range.
    if (f.offset_hours == ASN_LOCAL_TIME_OFFSET) {
        f.offset_hours = f.offset_minutes = 0;
        return 0;
    }
    if (const int rc = asn_check_time_offset(f.offset_hours, f.offset_minutes))
        return rc;
    asn_time_to_utc(f);
    return 0;
}

int asn_format_utctime_text(const asn_time_fields& f, std::string& out)
{
    if (f.year < 1950)
        return ASN_INVALID_VALUE;
    int yy = f.year - 1900 <= 99 ? f.year - 1900 : f.year - 2000;
    if (yy > 99)
        return ASN_INVALID_VALUE;
    // This also refuses ASN_LOCAL_TIME_OFFSET, so fields without a zone must go through
    // asn_time_instant first.
    int rc = asn_check_time_offset(f.offset_hours, f.offset_minutes);
    if (rc == 0)
        rc = asn_check_time_fields(f);
    if (rc != 0)
        return rc;
    std::string text;
    const int values[] = {yy, f.month, f.day, f.hour, f.minute, f.second};
    rc = putFields(text, values, 6);
    if (rc != 0)
        return rc;
    if (f.offset_hours == 0 && f.offset_minutes == 0) {
        text += 'Z';
    } else {
        // The check above ruled out opposite signs, so one negative part settles the sign for
        // both.
        bool negative = f.offset_hours < 0 || f.offset_minutes < 0;
        text += negative ? '-' : '+';
        putDigits(text, negative ? -f.offset_hours : f.offset_hours, 2);
        putDigits(text, negative ? -f.offset_minutes : f.offset_minutes, 2);
    }
    out = text;
    return 0;
}

int asn_format_gentime_text(const asn_time_fields& f, std::string& out)
{
    // Offsets are not looked at: the text ends in Z whatever they hold, so the caller shifts the
    // fields to UTC beforehand.
    if (f.year > 9999 || f.millisecond < 0 || f.millisecond >= 1000 || asn_check_time_fields(f) != 0)
        return ASN_INVALID_VALUE;
    std::string text;
    putDigits(text, f.year, 4);
    const int values[] = {f.month, f.day, f.hour, f.minute, f.second};
    int rc = putFields(text, values, 5);
    if (rc != 0)
        return rc;
    if (f.millisecond != 0) {
        std::string fraction;
        putDigits(fraction, f.millisecond, 3);
        // Trailing zeros go, leading ones stay: 250 gives 25 and 50 gives 05. The value is not 0,
        // so at least one digit remains.
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += '.';
        text += fraction;
    }
    text += 'Z';
    out = text;
    return 0;
}
