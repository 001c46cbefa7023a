#include "asn_generalizedtime.h"

#include "asn_timetext.h"

#include <string>

static_assert(ASN_LOCAL_TIME == ASN_LOCAL_TIME_OFFSET, "one local-time marker");

namespace {

// The text of the fields in UTC: the offset checked and applied, Z written.
int utcText(asn_time_fields f, std::string& text)
{
    if (f.year > 9999)
        return ASN_INVALID_VALUE;
    // The fields are checked as given: a shift could carry an impossible
    // hour into a real one.
    int rc = asn_check_time_offset(f.offset_hours, f.offset_minutes);
    if (rc == 0)
        rc = asn_check_time_fields(f);
    if (rc != 0)
        return rc;
    if (f.offset_hours != 0 || f.offset_minutes != 0)
        asn_time_to_utc(f);
    return asn_format_gentime_text(f, text);
}

}  // namespace

asn_generalizedtime::asn_generalizedtime(security_t sec) : asn_octetstring(sec)
{
    init_identifier(24, ASN_UNIVERSAL);
    set_type_name("GENERALTIME");
}

asn_generalizedtime::~asn_generalizedtime() = default;

int asn_generalizedtime::decode_value(r_buffer_t& view, unsigned long length)
{
    int rc = asn_octetstring::decode_value(view, length);
    if (rc != 0)
        return rc;
    asn_time_fields fields;
    return asn_parse_gentime_text(m_value.data(), m_value.length(), fields);
}

int asn_generalizedtime::get_value(int& year, int& month, int& day, int& hour, int& minute,
                                   int& second, int& millisecond, int& offset_hours,
                                   int& offset_minutes) const
{
    // An absent value has no text (a failed decode may have left some).
    if (!is_present())
        return ASN_INVALID_ENCODING;
    asn_time_fields f;
    int rc = asn_time_value(asn_parse_gentime_text, m_value.data(), m_value.length(), f);
    if (rc != 0)
        return rc;
    year = f.year;
    month = f.month;
    day = f.day;
    hour = f.hour;
    minute = f.minute;
    second = f.second;
    millisecond = f.millisecond;
    offset_hours = f.offset_hours;
    offset_minutes = f.offset_minutes;
    return 0;
}

int asn_generalizedtime::set_value(int year, int month, int day, int hour, int minute,
                                   int second, int millisecond, int offset_hours,
                                   int offset_minutes)
{
    invalidate_value(ASN_INVALIDATE_CHILDREN);
    m_value.clear();
    const asn_time_fields f{year,   month,       day,          hour,          minute,
                            second, millisecond, offset_hours, offset_minutes};
    std::string text;
    int rc = utcText(f, text);
    if (rc != 0)
        return rc;
    return asn_octetstring::set_value(reinterpret_cast<const unsigned char*>(text.data()),
                                      text.size());
}

int asn_generalizedtime::normalize()
{
    if (!is_valid())
        return ASN_VALUE_NOT_SET;
    if (!is_present())
        return 0;
    asn_time_fields f;
    int rc = asn_time_value(asn_parse_gentime_text, m_value.data(), m_value.length(), f);
    if (rc != 0)
        return rc;
    if (f.offset_hours == ASN_LOCAL_TIME)
        return ASN_INVALID_VALUE;
    // The text is made first, so a time that cannot be rewritten keeps its
    // value.
    std::string text;
    rc = utcText(f, text);
    if (rc != 0)
        return rc;
    return asn_octetstring::set_value(reinterpret_cast<const unsigned char*>(text.data()),
                                      text.size());
}
