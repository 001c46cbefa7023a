/*
 * Keeps a UTCTime as its text octets and converts between that text and calendar fields. Decoding,
 * reading and normalizing parse the text with asn_parse_utctime_text, while set_value formats the
 * fields and hands the result to the octet string base, so the text is the one stored form of the
 * time. normalize joins the two directions: it parses, shifts the fields to UTC and stores them
 * again through set_value.
 */
#include "asn_utctime.h"

#include "asn_timetext.h"

#include <string>

asn_UTCtime::asn_UTCtime(security_t sec) : asn_octetstring(sec)
{
    init_identifier(23, ASN_UNIVERSAL);
    set_type_name("UTCTIME");
}

asn_UTCtime::~asn_UTCtime() = default;

int asn_UTCtime::decode_value(r_buffer_t& view, unsigned long length)
{
    int rc = asn_octetstring::decode_value(view, length);
    if (rc != 0)
        return rc;
    // The parsed fields are dropped: the parse is here so that octets which are not a UTCTime make
    // decoding fail.
    asn_time_fields fields;
    return asn_parse_utctime_text(m_value.data(), m_value.length(), fields);
}

int asn_UTCtime::get_value(int& year, int& month, int& day, int& hour, int& minute, int& second,
                           int& offset_hours, int& offset_minutes) const
{
    if (!is_present())
        return ASN_VALUE_NOT_SET;
    asn_time_fields f;
    int rc = asn_time_value(asn_parse_utctime_text, m_value.data(), m_value.length(), f);
    if (rc != 0)
        return rc;
    // The outputs are written only after a successful parse, so on an error the caller's variables
    // keep their values.
    year = f.year;
    month = f.month;
    day = f.day;
    hour = f.hour;
    minute = f.minute;
    second = f.second;
    offset_hours = f.offset_hours;
    offset_minutes = f.offset_minutes;
    return 0;
}

int asn_UTCtime::set_value(int year, int month, int day, int hour, int minute, int second,
                           int offset_hours, int offset_minutes)
{
    // The old value goes before the new fields are formatted, so fields that cannot be written do
    // not leave the former time in place.
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_value.clear();
    const asn_time_fields f{year, month, day, hour, minute, second, 0, offset_hours, offset_minutes};
    std::string text;
    int rc = asn_format_utctime_text(f, text);
    if (rc != 0)
        return rc;
    return asn_octetstring::set_value(reinterpret_cast<const unsigned char*>(text.data()),
                                      text.size());
}

int asn_UTCtime::normalize()
{
    if (!is_valid())
        return ASN_VALUE_NOT_SET;
    if (!is_present())
        return 0;
    asn_time_fields f;
    int rc = asn_time_value(asn_parse_utctime_text, m_value.data(), m_value.length(), f);
    if (rc != 0)
        return rc;
    rc = asn_check_time_offset(f.offset_hours, f.offset_minutes);
    if (rc != 0)
        return rc;
    // The shift can change the year: 1 January 1950 00:30 at offset +0100 becomes 31 December 1949
    // 23:30, which is refused below.
    asn_time_to_utc(f);
    // Only the years 1950 to 2049 read back as written: a shift across
    // either end is refused and the value kept, rather than the time lost
    // or moved by a century (2050 would be written as 50, read as 1950).
    if (f.year < 1950 || f.year > 2049)
        return ASN_INVALID_VALUE;
    return set_value(f.year, f.month, f.day, f.hour, f.minute, f.second);
}
