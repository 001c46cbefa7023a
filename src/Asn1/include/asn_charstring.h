/*
 * asn_charstring: base of the ASN.1 character-string types.
 *
 * The value is kept as the exact bytes of its DER contents together with the
 * code set those bytes are in.  Code sets are numbered by the universal tag of
 * their string type, which is also the tag the value is written with.  Each
 * concrete class says which code sets it accepts and which it prefers when a
 * setter chooses one.
 */
#ifndef ASN_CHARSTRING_H
#define ASN_CHARSTRING_H

#include "asn_octetstring.h"

enum asn_codeset_t : unsigned long {
    ASN_CODESET_NONE = 0,
    ASN_CODESET_UTF8 = 12,
    ASN_CODESET_PRINTABLE = 19,
    ASN_CODESET_T61 = 20,
    ASN_CODESET_IA5 = 22,
    ASN_CODESET_VISIBLE = 26,
    ASN_CODESET_UNIVERSAL = 28,
    ASN_CODESET_BMP = 30
};

class asn_charstring : public asn_octetstring {
public:
    explicit asn_charstring(security_t sec = ASN_ORDINARY);
    ~asn_charstring() override;

    // A tag is a code set: a tag the class does not accept changes nothing.
    void set_tag(unsigned long tag) override;
    int is_polymorphic() const override;

    virtual int check_accepted_codeset(unsigned long codeset) const = 0;      // 39
    virtual int check_preferred_codeset(unsigned long codeset) const;          // 40
    virtual int set_codeset(unsigned long codeset);                            // 41
    // Local code page (ASCII): a character above 127 becomes the replacement,
    // or with replacement 0 ends the output with ASN_CANT_CONVERT.
    virtual int get_value_C(buffer_t& out, char replacement) const;            // 42
    virtual int set_value_C(const char* text);                                 // 43
    virtual int get_value_IA5(buffer_t& out) const;                            // 44
    virtual int set_value_IA5(const char* text, int choose);                   // 45
    virtual int set_value_IA5(r_buffer_t& text, int choose);                   // 46
    virtual int get_value_printable(buffer_t& out) const;                      // 47
    virtual int set_value_printable(const char* text);                         // 48
    virtual int set_value_printable(r_buffer_t& text);                         // 49
    virtual int get_value_visible(buffer_t& out) const;                        // 50
    virtual int set_value_visible(const char* text);                           // 51
    virtual int set_value_visible(r_buffer_t& text);                           // 52
    virtual int get_value_T61(buffer_t& out) const;                            // 53
    virtual int set_value_T61(const char* text);                               // 54
    virtual int set_value_T61(r_buffer_t& text);                               // 55
    virtual int get_value_BMP(buffer_t& out) const;                            // 56
    virtual int set_value_BMP(const unsigned short* units);                    // 57
    virtual int set_value_BMP(r_buffer_t& bytes);                              // 58
    virtual int get_value_Univ(buffer_t& out) const;                           // 59
    virtual int set_value_Univ(const unsigned long* units);                    // 60
    virtual int set_value_Univ(r_buffer_t& bytes);                             // 61
    virtual int get_value_UTF8(buffer_t& out) const;                           // 62
    virtual int set_value_UTF8(const char* text);                              // 63
    virtual int set_value_UTF8(r_buffer_t& text);                              // 64
    virtual unsigned long get_codeset() const;                                 // 65

    // Stores the bytes as they are; neither the code set nor the characters
    // are checked.
    int set_value_uninterpreted(const unsigned char* bytes, unsigned long length);
    int set_value_uninterpreted(r_buffer_t& bytes);

    // In place: the value and its code set change together or not at all.
    int convert2IA5();
    int convert2printable();
    int convert2visible();
    int convert2T61();
    int convert2BMP();
    int convert2Univ();
    int convert2UTF8();
    // Appending: the value stays as it is.
    int convert2IA5(buffer_t& out) const;
    int convert2printable(buffer_t& out) const;
    int convert2visible(buffer_t& out) const;
    int convert2T61(buffer_t& out) const;
    int convert2BMP(buffer_t& out) const;
    int convert2Univ(buffer_t& out) const;
    int convert2UTF8(buffer_t& out) const;

protected:
    // Appends the value converted to the code set (the conversion matrix).
    int convert_to(unsigned long target, buffer_t& out) const;
    int convert_in_place(unsigned long target);
    // Stores bytes under a fixed code set if the class accepts it.
    int set_direct(unsigned long codeset, const unsigned char* bytes, unsigned long length);
    // Stores IA5 text in the first code set of the order that can hold it,
    // among the preferred code sets first, then among the accepted ones.
    int set_choosing(const r_buffer_t& ia5, const unsigned long* order, int failure);

    unsigned long m_codeset;
};

#endif
