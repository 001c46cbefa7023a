/*
 * DisplayText of a certificate-policy user notice (RFC 5280), as the toolkit
 * takes it: a PrintableString or a VisibleString.  A value set through the
 * choosing setters becomes a PrintableString when the text allows, else a
 * VisibleString.  IA5String, BMPString and UTF8String elements, which RFC
 * 5280 also allows, do not match this type (ASN_WRONG_TYPE when required).
 */
#ifndef DISPLAYTEXT_H
#define DISPLAYTEXT_H

#include "asn_charstring.h"

class DisplayText : public asn_charstring {
public:
    explicit DisplayText(security_t sec = ASN_ORDINARY) : asn_charstring(sec)
    {
        set_type_name("DisplayText");
    }
    ~DisplayText() override;

    bool check_type(unsigned long tag, int cls) const override;
    int is_polymorphic() const override { return 1; }
    int check_accepted_codeset(unsigned long codeset) const override;
    int check_preferred_codeset(unsigned long codeset) const override;
};

#endif
