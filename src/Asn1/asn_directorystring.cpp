/*
 * A string type that may be held in one of several code sets. Reading accepts a tag through
 * check_type, while normalize rewrites the value in the first code set whose conversion succeeds,
 * asking check_preferred_codeset which ones to try first.
 */
#include "asn_directorystring.h"

asn_directoryString::asn_directoryString(security_t sec) : asn_charstring(sec)
{
    set_type_name("DirectoryStr");
}

asn_directoryString::~asn_directoryString() = default;

bool asn_directoryString::check_type(unsigned long tag, int cls) const
{
    if (cls != get_class())
        return false;
    // ASN_CODESET_VISIBLE is not taken as a tag here, although check_accepted_codeset allows it.
    switch (tag) {
    case ASN_CODESET_UTF8:
    case ASN_CODESET_PRINTABLE:
    case ASN_CODESET_T61:
    case ASN_CODESET_IA5:
    case ASN_CODESET_UNIVERSAL:
    case ASN_CODESET_BMP:
        return true;
    default:
        return false;
    }
}

int asn_directoryString::check_accepted_codeset(unsigned long codeset) const
{
    switch (codeset) {
    case ASN_CODESET_UTF8:
    case ASN_CODESET_PRINTABLE:
    case ASN_CODESET_T61:
    case ASN_CODESET_IA5:
    case ASN_CODESET_VISIBLE:
    case ASN_CODESET_UNIVERSAL:
    case ASN_CODESET_BMP:
        return 1;
    default:
        return 0;
    }
}

int asn_directoryString::check_preferred_codeset(unsigned long codeset) const
{
    return codeset == ASN_CODESET_UTF8 || codeset == ASN_CODESET_PRINTABLE ||
           codeset == ASN_CODESET_T61 || codeset == ASN_CODESET_UNIVERSAL;
}

int asn_directoryString::normalize()
{
    typedef int (asn_charstring::*in_place_t)();
    static const struct {
        unsigned long codeset;
        in_place_t convert;
    } order[] = {{ASN_CODESET_PRINTABLE, &asn_charstring::convert2printable},
                 {ASN_CODESET_T61, &asn_charstring::convert2T61},
                 {ASN_CODESET_VISIBLE, &asn_charstring::convert2visible},
                 {ASN_CODESET_IA5, &asn_charstring::convert2IA5},
                 {ASN_CODESET_UTF8, &asn_charstring::convert2UTF8},
                 {ASN_CODESET_BMP, &asn_charstring::convert2BMP}};

    // An absent value with a default goes on to the conversions.
    if (!is_present() && !is_defaultable())
        return ASN_VALUE_NOT_SET;
    // With this class's preferences the pass tries PRINTABLE, T61 and UTF8 in that order and skips
    // VISIBLE, IA5 and BMP. A text that the first refuses but T61 can hold ends as T61.
    for (const auto& step : order) {
        if (check_preferred_codeset(step.codeset) && (this->*step.convert)() == 0)
            return 0;
    }
    // The second loop runs only if UNIVERSAL is not preferred, and this class's own check does
    // prefer it.
    if (check_preferred_codeset(ASN_CODESET_UNIVERSAL))
        return convert2Univ();
    for (const auto& step : order) {
        if ((this->*step.convert)() == 0)
            return 0;
    }
    return convert2Univ();
}
