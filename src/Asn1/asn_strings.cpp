// The seven single-code-set string types.
#include "asn_strings.h"

// Each constructor fixes the class's code set, which also sets its tag.
#define ASN_FIXED_STRING(cls, base, name, codeset)                      \
    cls::cls(security_t sec) : base(sec)                                \
    {                                                                   \
        set_type_name(name);                                            \
        set_codeset(codeset);                                           \
    }                                                                   \
    cls::~cls() = default;                                              \
    int cls::is_polymorphic() const { return 0; }                       \
    int cls::check_accepted_codeset(unsigned long c) const              \
    {                                                                   \
        return c == (codeset);                                          \
    }

// Each line here expands to a constructor, destructor and two queries for one class. For the two
// types built on asn_ia5String, the base constructor runs first and sets the IA5 name and code
// set. The derived body then calls the same setters with its own values, so the later call
// decides. Each class also defines its own check_accepted_codeset, which compares with its own
// code alone: asn_printableString tests for ASN_CODESET_PRINTABLE, not for the code of its base.
ASN_FIXED_STRING(asn_ia5String, asn_charstring, "IA5string", ASN_CODESET_IA5)
ASN_FIXED_STRING(asn_printableString, asn_ia5String, "PrintableStr", ASN_CODESET_PRINTABLE)
ASN_FIXED_STRING(asn_visibleString, asn_ia5String, "VisibleStr", ASN_CODESET_VISIBLE)
ASN_FIXED_STRING(asn_teletexString, asn_charstring, "T61String", ASN_CODESET_T61)
ASN_FIXED_STRING(asn_bmpString, asn_charstring, "BMPstring", ASN_CODESET_BMP)
ASN_FIXED_STRING(asn_universalString, asn_charstring, "UnivString", ASN_CODESET_UNIVERSAL)
ASN_FIXED_STRING(asn_UTF8String, asn_charstring, "UTF8string", ASN_CODESET_UTF8)

#undef ASN_FIXED_STRING
