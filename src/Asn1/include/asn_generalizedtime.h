/*
 * asn_generalizedtime: GeneralizedTime, the text YYYYMMDDhhmmss with an
 * optional fraction and Z, a signed offset or nothing (local time), kept as
 * the octets of an OCTET STRING.  Values are always written in UTC with Z.
 */
#ifndef ASN_GENERALIZEDTIME_H
#define ASN_GENERALIZEDTIME_H

#include "asn_octetstring.h"

// Offset hours that get_value reports for a text without zone (local time).
const int ASN_LOCAL_TIME = 100;

class asn_generalizedtime : public asn_octetstring {
public:
    explicit asn_generalizedtime(security_t sec = ASN_ORDINARY);
    ~asn_generalizedtime() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    // Rewrites the value in UTC with Z; a local time cannot be normalised,
    // and a failure keeps the value.
    int normalize() override;

    int get_value(int& year, int& month, int& day, int& hour, int& minute, int& second,
                  int& millisecond, int& offset_hours, int& offset_minutes) const;
    // Converts to UTC when an offset is given; milliseconds below 1000.
    int set_value(int year, int month, int day, int hour, int minute, int second,
                  int millisecond = 0, int offset_hours = 0, int offset_minutes = 0);
};

#endif
