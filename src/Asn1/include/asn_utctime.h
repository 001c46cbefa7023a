/*
 * asn_UTCtime: UTCTime, the text YYMMDDhhmm[ss] followed by Z or a signed
 * offset +hhmm/-hhmm, kept as the octets of an OCTET STRING.  Two-digit
 * years from 50 are 19YY, below 50 20YY (RFC 5280).
 */
#ifndef ASN_UTCTIME_H
#define ASN_UTCTIME_H

#include "asn_octetstring.h"

class asn_UTCtime : public asn_octetstring {
public:
    explicit asn_UTCtime(security_t sec = ASN_ORDINARY);
    ~asn_UTCtime() override;

    // The OCTET STRING contents, which must then parse as UTCTime text.
    int decode_value(r_buffer_t& view, unsigned long length) override;
    // Rewrites the value in UTC with seconds and Z; when UTC falls outside
    // 1950 to 2049 the value is kept and ASN_INVALID_VALUE returned.
    int normalize() override;

    int get_value(int& year, int& month, int& day, int& hour, int& minute, int& second,
                  int& offset_hours, int& offset_minutes) const;
    // Years 1950 to 2099; the offset is written into the text as given.
    int set_value(int year, int month, int day, int hour, int minute, int second,
                  int offset_hours = 0, int offset_minutes = 0);
};

#endif
