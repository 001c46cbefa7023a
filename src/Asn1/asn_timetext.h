// Reading and writing the text of UTCTime and GeneralizedTime values (X.680
// clause 46 and 47 forms as the runtime accepts them), and the shift of local
// fields to UTC.  Used only by the time classes.
#ifndef ASN_TIMETEXT_H
#define ASN_TIMETEXT_H

#include <cstddef>
#include <string>

// Offset hours of a GeneralizedTime text without zone (local time).
const int ASN_LOCAL_TIME_OFFSET = 100;

struct asn_time_fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int offset_hours = 0;
    int offset_minutes = 0;
};

// 0 or ASN_INVALID_ENCODING; the fields are not range-checked (decoding
// takes any text of the right form, so the bytes read are kept as they are).
int asn_parse_utctime_text(const unsigned char* text, size_t length, asn_time_fields& out);
int asn_parse_gentime_text(const unsigned char* text, size_t length, asn_time_fields& out);

// 0 when the fields name a time of day on a day of the Gregorian calendar
// (month 1-12, day within the month, hour 0-23, minute and second 0-59);
// otherwise ASN_INVALID_VALUE, never a roll into the next unit, which would
// make a certificate's validity another day than the one its bytes name.
int asn_check_time_fields(const asn_time_fields& f);

// The parse (one of the two above), then the check: what every reading of
// a value uses.
typedef int (*asn_time_parser)(const unsigned char* text, size_t length, asn_time_fields& out);
int asn_time_value(asn_time_parser parse, const unsigned char* text, size_t length, asn_time_fields& out);

// 0 or ASN_INVALID_VALUE: offsets within +-14:59 and not of opposite signs.
int asn_check_time_offset(int hours, int minutes);

// Subtracts the offset from the fields (one carry per field, the offset
// being checked first) and clears it.
void asn_time_to_utc(asn_time_fields& f);

// The fields of the instant a text denotes: a zone offset is taken off
// (ASN_INVALID_VALUE when out of range); a GeneralizedTime without zone is
// taken as UTC.
int asn_time_instant(asn_time_fields& f);

// YYMMDDhhmmss then Z or the signed offset, for years 1950 to 2099 and
// fields that pass asn_check_time_fields; 0 or ASN_INVALID_VALUE.
int asn_format_utctime_text(const asn_time_fields& f, std::string& out);

// YYYYMMDDhhmmss[.fff]Z of fields already in UTC that pass
// asn_check_time_fields; 0 or ASN_INVALID_VALUE.
int asn_format_gentime_text(const asn_time_fields& f, std::string& out);

#endif
