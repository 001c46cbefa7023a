/*
 * The validator's clock and dates, as seconds since 1970 UTC.  A path is
 * judged at one instant, read once from the clock; the dates a certificate
 * or list carries are counted from their fields directly, the C library's
 * calendar used only for fields out of their usual ranges.
 */
#ifndef TRVVALTIME_H
#define TRVVALTIME_H

#include <cstdint>

class TRVValCheck;
class WexoTime;

// The current second.  Outside the dates a certificate can carry (before
// 1950 or after 9999) it raises TRVASNException, as writing it as a date
// does.
int64_t validationNow();

// The instant the time denotes; when its text does not parse, the
// runtime's code raised through the caller's check at the caller's line.
int64_t secondsOf(const WexoTime& time, const TRVValCheck& check, int line);

#endif
