// Broken-down UTC date records, their normalisation and comparison, the
// calendar helpers and the interval parser shared by the ASN.1 time types.
#ifndef ASN_UTCDATETIME_H
#define ASN_UTCDATETIME_H

#include <cstdint>
#include <ctime>

#include "asn_codes.h"

// A date and time in UTC with full year and 1-based month.
struct utcDateTime {
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t millisecond;
};


int daysInMonth(uint32_t year, uint32_t month);
// Days from 1970-01-01 to the date of the proleptic Gregorian calendar
// (month 1 to 12; the day may run past its month, as timegm allows).
int64_t utcDaysFromCivil(int64_t year, int64_t month, int64_t day);

void utcNormalize(utcDateTime& record);
utcDateTime utcCopy(const utcDateTime& record);
struct tm utc2tm(const utcDateTime& record);
utcDateTime tm2utc(const struct tm& t);
utcDateTime utcNow();
// The date and time fields of the instant the text denotes (its zone
// offset taken off, its fraction dropped), normalised; all-zero fields, normalised, when the text does not parse.
class asn_generalizedtime;
utcDateTime gen2utc(const asn_generalizedtime& time);

bool utcEQ(const utcDateTime& a, const utcDateTime& b);
bool utcNE(const utcDateTime& a, const utcDateTime& b);
bool utcLT(const utcDateTime& a, const utcDateTime& b);
bool utcLE(const utcDateTime& a, const utcDateTime& b);
bool utcGT(const utcDateTime& a, const utcDateTime& b);
bool utcGE(const utcDateTime& a, const utcDateTime& b);

// "2" (hours) or any of "<n>w <n>d <n>h <n>m <n>s" in that order; 0 or
// ASN_ERR_INTERVAL_SYNTAX (also when the total does not fit a long).
int strToInterval(const char* text, long& seconds);

// Reentrant breakdowns into the caller's record; 0 on success, -1 when the
// host cannot represent the time.
int threadsafe_localtime(time_t seconds, struct tm& out);
int threadsafe_gmtime(time_t seconds, struct tm& out);

#endif
