/*
 * The character-string types with one code set each: they hold, decode and
 * write only their own code set and tag.
 */
#ifndef ASN_STRINGS_H
#define ASN_STRINGS_H

#include "asn_charstring.h"

/* Seven character-string classes that add no data members of their own: what sets them apart is
   their constructor and their answers to is_polymorphic and check_accepted_codeset. Everything
   else comes from asn_charstring, directly or through asn_ia5String. */
class asn_ia5String : public asn_charstring {
public:
    /* The lists asn_sequence_of and asn_set_of make their elements as T(sec), so an element type
       needs this constructor. */
    explicit asn_ia5String(security_t sec = ASN_ORDINARY);
    ~asn_ia5String() override;
    int is_polymorphic() const override;
    int check_accepted_codeset(unsigned long codeset) const override;
};

/* An object of this class also binds to an asn_ia5String reference, and a dynamic_cast to that
   type succeeds, so such a cast does not prove the value is an IA5String. */
class asn_printableString : public asn_ia5String {
public:
    explicit asn_printableString(security_t sec = ASN_ORDINARY);
    ~asn_printableString() override;
    int is_polymorphic() const override;
    /* Without this override the parent's IA5 answer would apply here. */
    int check_accepted_codeset(unsigned long codeset) const override;
};

class asn_visibleString : public asn_ia5String {
public:
    explicit asn_visibleString(security_t sec = ASN_ORDINARY);
    ~asn_visibleString() override;
    int is_polymorphic() const override;
    int check_accepted_codeset(unsigned long codeset) const override;
};

class asn_teletexString : public asn_charstring {
public:
    explicit asn_teletexString(security_t sec = ASN_ORDINARY);
    ~asn_teletexString() override;
    int is_polymorphic() const override;
    int check_accepted_codeset(unsigned long codeset) const override;
};

class asn_bmpString : public asn_charstring {
public:
    explicit asn_bmpString(security_t sec = ASN_ORDINARY);
    ~asn_bmpString() override;
    int is_polymorphic() const override;
    int check_accepted_codeset(unsigned long codeset) const override;
};

class asn_universalString : public asn_charstring {
public:
    explicit asn_universalString(security_t sec = ASN_ORDINARY);
    ~asn_universalString() override;
    int is_polymorphic() const override;
    int check_accepted_codeset(unsigned long codeset) const override;
};

/* Derives from asn_charstring directly: although ASCII text has the same bytes in UTF-8, this type
   cannot stand in for an asn_ia5String. */
class asn_UTF8String : public asn_charstring {
public:
    explicit asn_UTF8String(security_t sec = ASN_ORDINARY);
    ~asn_UTF8String() override;
    int is_polymorphic() const override;
    int check_accepted_codeset(unsigned long codeset) const override;
};

#endif
