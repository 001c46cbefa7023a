/*
 * Time: the X.509 Time CHOICE { utcTime UTCTime, generalTime
 * GeneralizedTime } of certificates and CRLs (RFC 5280, 4.1.2.5).
 *
 * WexoTime: the date class over Time.  It writes dates before 2050 as
 * UTCTime and dates from 2050 on as GeneralizedTime, and reads either.  A
 * time is the instant its text denotes: a zone offset is taken off (a
 * GeneralizedTime without zone counts as UTC); a fraction is dropped.  What
 * it writes always ends in Z.  Seconds since 1970 are computed with timegm,
 * never through the host's local time.
 */
#ifndef ASN_WEXOTIME_H
#define ASN_WEXOTIME_H

#include "asn_choice.h"
#include "asn_generalizedtime.h"
#include "asn_lazy.h"
#include "asn_utcdatetime.h"
#include "asn_utctime.h"

#include <ctime>

class Time : public asn_choice {
public:
    explicit Time(security_t sec = ASN_ORDINARY);
    ~Time() override;

    asn_UTCtime utcTime;                       // alternative 0
    // Alternative 1, made when read or first used: certificates and CRLs
    // write dates before 2050 as UTCTime.
    asn_lazy<asn_generalizedtime> generalTime;
};

class WexoTime : public Time {
public:
    explicit WexoTime(security_t sec = ASN_ORDINARY);
    ~WexoTime() override;

    // The selected alternative is read (with none selected: the UTCTime when
    // it is present, otherwise the GeneralizedTime).
    int get_value(long& seconds) const;
    int get_value(struct tm& out) const;
    // The same date and time, without fraction, in Z.
    int get_value(asn_generalizedtime& out) const;
    int get_value(utcDateTime& out) const;

    // Years 1950 to 2049 as UTCTime, from 2050 as GeneralizedTime; a failure
    // leaves the time absent.
    int set_value(const struct tm& in);
    int set_value(const utcDateTime& in);
    int set_now();
    int add_hours(long hours);
    int add_seconds(long seconds);

    // False when either side cannot be read.
    bool operator<(const WexoTime& other) const;
    bool operator>(const WexoTime& other) const;
    bool operator==(const WexoTime& other) const;
    bool operator>=(const WexoTime& other) const;
    bool operator>=(const asn_generalizedtime& other) const;

private:
    int read_fields(utcDateTime& out) const;
};

#endif
