/*
 * asn_directoryString: the X.520 DirectoryString CHOICE of character
 * strings, the value of every attribute of a distinguished name.  It may
 * hold a value in any of the seven code sets but decodes only the five of
 * X.520 and IA5String (not VisibleString), and prefers UTF8String,
 * PrintableString, TeletexString and UniversalString.
 */
#ifndef ASN_DIRECTORYSTRING_H
#define ASN_DIRECTORYSTRING_H

#include "asn_charstring.h"

class asn_directoryString : public asn_charstring {
public:
    explicit asn_directoryString(security_t sec = ASN_ORDINARY);
    ~asn_directoryString() override;

    bool check_type(unsigned long tag, int cls) const override;
    // PrintableString if every character allows it, else TeletexString, else
    // UTF8String, else UniversalString.
    int normalize() override;
    int check_accepted_codeset(unsigned long codeset) const override;
    int check_preferred_codeset(unsigned long codeset) const override;
};

#endif
