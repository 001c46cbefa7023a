/*
 * Checks the ASN.1 character string classes through setters, getters, conversions, normalization
 * and decoding, mostly by comparing hex. The directory string carries much of the work because its
 * code set can change: load gives it raw bytes and then a code set, appendConverted picks the
 * conversion, and der or valueHex turns the outcome into text. Code sets are numbered by their
 * universal tags, so 19 is also the 13 that opens an encoded PrintableString. Each test builds its
 * own objects, but within a test the steps often build on the value left by the one before.
 */
#include "asn_directorystring.h"
#include "asn_strings.h"
#include "hexbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Returns the whole encoding, tag and length included, so "Jo" as a PrintableString reads
// 13024a6f. A failed write is reported without stopping the test, and whatever reached the buffer
// is still returned.
std::string der(const asn_object& o)
{
    buffer_t out;
    EXPECT_EQ(o.write(out), 0);
    return toHex(out);
}

// Returns the content bytes alone, without tag and length. "absent" stands for a nonzero result
// from get_value and cannot be mistaken for hex.
std::string valueHex(const asn_charstring& s)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (s.get_value(bytes, length) != 0)
        return "absent";
    return toHex(bytes, length);
}

// The appending conversion to a code set.
int appendConverted(const asn_charstring& s, unsigned long codeset, buffer_t& out)
{
    switch (codeset) {
    case 22: return s.convert2IA5(out);
    case 19: return s.convert2printable(out);
    case 26: return s.convert2visible(out);
    case 20: return s.convert2T61(out);
    case 30: return s.convert2BMP(out);
    case 28: return s.convert2Univ(out);
    // Code set 12 lands here, but so does any number not listed above; a new code set needs its
    // own case.
    default: return s.convert2UTF8(out);
    }
}

// A directory string holding the hex bytes in a code set.
void load(asn_directoryString& d, unsigned long codeset, const char* hex)
{
    // A named local keeps the bytes alive until the setter has run; a view of the temporary would
    // dangle.
    std::string raw = fromHex(hex);
    r_buffer_t in = view(raw);
    // The bytes go in first and the code set then labels them, so malformed values can be loaded
    // too. ASSERT_EQ returns only from this helper; the calling test carries on after a failure
    // here.
    ASSERT_EQ(d.set_value_uninterpreted(in), 0);
    ASSERT_EQ(d.set_codeset(codeset), 0);
}

TEST(CharStringClasses, Identity)
{
    struct Row {
        std::unique_ptr<asn_charstring> s;
        const char* name;
        unsigned long codeset;
        int polymorphic;
    };
    // Code set 0 marks the one class that starts without a code set and may take several. The
    // others are tied to a single one.
    Row rows[] = {
        {std::make_unique<asn_directoryString>(), "DirectoryStr", 0, 1},
        {std::make_unique<asn_ia5String>(), "IA5string", 22, 0},
        {std::make_unique<asn_printableString>(), "PrintableStr", 19, 0},
        {std::make_unique<asn_visibleString>(), "VisibleStr", 26, 0},
        {std::make_unique<asn_teletexString>(), "T61String", 20, 0},
        {std::make_unique<asn_bmpString>(), "BMPstring", 30, 0},
        {std::make_unique<asn_universalString>(), "UnivString", 28, 0},
        {std::make_unique<asn_UTF8String>(), "UTF8string", 12, 0},
    };
    const unsigned long all[] = {12, 19, 20, 22, 26, 28, 30};
    for (const Row& r : rows) {
        EXPECT_STREQ(r.s->get_type_name(), r.name);
        EXPECT_EQ(r.s->get_codeset(), r.codeset) << r.name;
        EXPECT_EQ(r.s->is_polymorphic(), r.polymorphic) << r.name;
        EXPECT_EQ(r.s->get_class(), ASN_UNIVERSAL);
        for (unsigned long c : all) {
            bool accepted = r.codeset == 0 || c == r.codeset;
            EXPECT_EQ(r.s->check_accepted_codeset(c) != 0, accepted) << r.name << " " << c;
        }
        // 4 is the OCTET STRING tag, which is no character set, so even the directory string must
        // refuse it.
        EXPECT_EQ(r.s->check_accepted_codeset(4), 0);
        if (r.codeset != 0) {
            EXPECT_EQ(r.s->get_tag(), r.codeset);
            // The code set tried has to differ from the class's own: 19 for the IA5 class, 22 for
            // the rest.
            EXPECT_EQ(r.s->set_codeset(r.codeset == 22 ? 19 : 22), ASN_CODESET_NOT_PERMITTED);
            r.s->set_tag(4);
            EXPECT_EQ(r.s->get_tag(), r.codeset) << "a refused tag must change nothing";
        }
    }
    asn_directoryString d;
    // Preferred is narrower than accepted: the loop above shows a directory string accepting 22,
    // 26 and 30 as well, yet these are not preferred.
    for (unsigned long c : {12, 19, 20, 28})
        EXPECT_EQ(d.check_preferred_codeset(c), 1) << c;
    for (unsigned long c : {22, 26, 30})
        EXPECT_EQ(d.check_preferred_codeset(c), 0) << c;
}

TEST(CharStringSetters, ChoosingACodeSet)
{
    asn_printableString p;
    EXPECT_EQ(p.set_value_C("a=b"), 0);
    EXPECT_EQ(der(p), "1303613d62");
    EXPECT_EQ(p.set_value_C("a&b"), ASN_CANT_CONVERT);
    EXPECT_EQ(valueHex(p), "613d62") << "a failed setter leaves the value";
    // The last argument lets the setter choose another code set (1) or holds it to IA5 (0). This
    // class can take neither result, so the error concerns the code set, not the characters as
    // with set_value_C above.
    EXPECT_EQ(p.set_value_IA5("a&b", 1), ASN_CODESET_NOT_PERMITTED);
    EXPECT_EQ(p.set_value_IA5("a&b", 0), ASN_CODESET_NOT_PERMITTED);

    asn_visibleString v;
    EXPECT_EQ(v.set_value_C("a&b~"), 0);
    EXPECT_EQ(der(v), "1a046126627e");

    asn_directoryString d;
    EXPECT_EQ(d.set_value_C("Jo"), 0);
    // The choice starts with PrintableString. '&' is outside that set, so the next value moves on
    // to TeletexString, 20.
    EXPECT_EQ(d.get_codeset(), 19u);
    EXPECT_EQ(der(d), "13024a6f");
    EXPECT_EQ(d.set_value_C("a&b"), 0);
    EXPECT_EQ(d.get_codeset(), 20u);
    EXPECT_EQ(der(d), "1403612662");
    // The byte E9 has no mapping in the local code page, so nothing is stored and the code set of
    // "a&b" stays.
    EXPECT_EQ(d.set_value_C("caf\xE9"), ASN_CANT_CONVERT);
    EXPECT_EQ(d.get_codeset(), 20u);
    // TeletexString only for text that T.61 spells as ASCII does; the
    // rest (T.61's own '#', '$' and letters, or none) is UTF-8.
    const struct {
        const char* text;
        const char* der;
    } chosen[] = {
        {"R&D [1]; |a| @x", "140f522644205b315d3b207c617c204078"},
        {"#1", "0c022331"},     {"$5", "0c022435"},  {"a\\b", "0c03615c62"}, {"~", "0c017e"},
        {"^`{}", "0c045e607b7d"}, {"\xE9", "0c02c3a9"}, {"\xA8", "0c02c2a8"},
    };
    for (const auto& c : chosen) {
        EXPECT_EQ(d.set_value_IA5(c.text, 1), 0) << c.text;
        EXPECT_EQ(der(d), c.der) << c.text;
        // set_value_C reads local text, in which bytes above 127 have no mapping. The two rows
        // that start with such a byte must therefore fail, though set_value_IA5 took them as
        // Latin-1.
        EXPECT_EQ(d.set_value_C(c.text), c.text[0] == '\xE9' || c.text[0] == '\xA8' ? ASN_CANT_CONVERT : 0);
        if (c.text[0] != '\xE9' && c.text[0] != '\xA8') {
            EXPECT_EQ(der(d), c.der) << c.text;
        }
    }
    // A class that holds T.61 alone still takes it in T.61's spelling.
    asn_teletexString t61;
    // '#' becomes a6 and the accented letter becomes the acute accent c2 followed by 'e' (65), so
    // two characters take three bytes.
    EXPECT_EQ(t61.set_value_IA5("#\xE9", 1), 0);
    EXPECT_EQ(der(t61), "1403a6c265");
    // With 0 the text stays IA5String, tag 16; with 1 the same kind of text would go to another
    // code set.
    EXPECT_EQ(d.set_value_IA5("a&b", 0), 0);
    EXPECT_EQ(der(d), "1603612662");

    // Direct setters do not check the characters.
    EXPECT_EQ(d.set_value_printable("a&b"), 0);
    EXPECT_EQ(der(d), "1303612662");
    asn_ia5String ia5;
    // What these setters do check is the code set: a class tied to another one refuses and stays
    // without a value.
    EXPECT_EQ(ia5.set_value_printable("a"), ASN_CODESET_NOT_PERMITTED);
    EXPECT_EQ(ia5.set_value_UTF8("a"), ASN_CODESET_NOT_PERMITTED);
    EXPECT_EQ(valueHex(ia5), "absent");

    asn_bmpString b;
    // The zero unit ends the array and is not encoded. The two units before it give four bytes,
    // high byte first.
    const unsigned short jo[] = {0x004A, 0x006F, 0};
    EXPECT_EQ(b.set_value_BMP(jo), 0);
    EXPECT_EQ(der(b), "1e04004a006f");
    asn_universalString u;
    const unsigned long j[] = {0x4A, 0};
    EXPECT_EQ(u.set_value_Univ(j), 0);
    EXPECT_EQ(der(u), "1c040000004a");
    asn_UTF8String utf8;
    EXPECT_EQ(utf8.set_value_C("Jo"), 0);
    EXPECT_EQ(der(utf8), "0c024a6f");
    asn_teletexString t;
    EXPECT_EQ(t.set_value_IA5("#", 1), 0);
    EXPECT_EQ(der(t), "1401a6");
}

TEST(CharStringGetters, LocalCodePage)
{
    asn_UTF8String s;
    ASSERT_EQ(s.set_value_UTF8("a\xC3\xA9z"), 0);
    buffer_t out;
    out.append("\xE9:");  // the caller's bytes are not ours to map
    EXPECT_EQ(s.get_value_C(out, '?'), 0);
    // The two UTF-8 bytes c3 a9 are one character, so they yield a single '?'.
    EXPECT_EQ(bytes(out), "\xE9:a?z");
    buffer_t cut;
    // A substitute of 0 means none: the conversion stops at the accented letter, and the 'a'
    // already written stays in the output.
    EXPECT_EQ(s.get_value_C(cut, 0), ASN_CANT_CONVERT);
    EXPECT_EQ(bytes(cut), "a");

    asn_directoryString none;
    buffer_t ignored;
    EXPECT_EQ(none.get_codeset(), 0u);
    EXPECT_EQ(none.get_value_C(ignored, '?'), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_IA5(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_printable(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_visible(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_T61(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_BMP(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_Univ(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(none.get_value_UTF8(ignored), ASN_VALUE_NOT_SET);
    EXPECT_EQ(ignored.length, 0u);
}

// The conversion matrix, cell by cell, on one value per source code set.
TEST(CharStringConversions, Matrix)
{
    struct Source {
        unsigned long codeset;
        std::string value;  // hex
    };
    // "Ab" in every code set, plus a Latin-1 letter where the set has one.
    const Source sources[] = {{12, "4162"}, {19, "4162"}, {20, "4162"}, {22, "4162"},
                              {26, "4162"}, {28, "0000004100000062"}, {30, "00410062"}};
    const unsigned long targets[] = {22, 19, 26, 20, 30, 28, 12};
    // Rows follow sources and columns follow targets, so the three must change together. For
    // example, expected[1][2] loads code set 19 and converts to 26, which is refused. "Ab" is
    // legal in each of the seven sets, so a refusal here comes from the pair of sets and not from
    // the characters.
    const char* expected[7][7] = {
        // to: IA5, Printable, Visible, T61, BMP, Universal, UTF8
        {"4162", "4162", "4162", "4162", "00410062", "0000004100000062", "4162"},     // UTF8
        {"4162", "4162", "refused", "4162", "00410062", "0000004100000062", "4162"},  // Printable
        {"4162", "4162", "4162", "4162", "00410062", "0000004100000062", "4162"},     // T61
        {"4162", "4162", "4162", "4162", "00410062", "0000004100000062", "4162"},     // IA5
        {"4162", "refused", "4162", "refused", "refused", "refused", "refused"},      // Visible
        {"4162", "4162", "4162", "4162", "00410062", "0000004100000062", "4162"},     // Universal
        {"4162", "4162", "4162", "4162", "00410062", "0000004100000062", "4162"},     // BMP
    };
    for (int i = 0; i < 7; ++i) {
        for (int k = 0; k < 7; ++k) {
            asn_directoryString d;
            load(d, sources[i].codeset, sources[i].value.c_str());
            buffer_t out;
            int rc = appendConverted(d, targets[k], out);
            // "?" matches no cell, so any error other than ASN_CANT_CONVERT fails the comparison.
            std::string got = rc == 0 ? toHex(out) : rc == ASN_CANT_CONVERT ? "refused" : "?";
            EXPECT_EQ(got, expected[i][k]) << sources[i].codeset << " -> " << targets[k];
        }
    }
}

TEST(CharStringConversions, CharacterLimits)
{
    // One letter runs through many rows: U+00E9 is c3a9 in UTF-8, e9 in the IA5 set, which holds
    // Latin-1 here, c265 in T.61 and 00e9 in BMP.
    struct Case {
        unsigned long from;
        const char* value;
        unsigned long to;
        const char* result;  // hex, or "refused"
    } cases[] = {
        {12, "c3a9", 19, "refused"},   // checks are made on the UTF-8 bytes
        {12, "c3a9", 26, "refused"},
        {12, "c3a9", 20, "c265"},
        {12, "c3a9", 22, "e9"},
        {22, "e9", 12, "c3a9"},
        {22, "612662", 19, "refused"},
        {22, "612662", 26, "612662"},
        {20, "c265", 30, "00e9"},
        {20, "cf6e", 30, "refused"},   // T.61 reaches BMP only through IA5
        {20, "cf6e", 12, "refused"},
        {20, "a6", 22, "23"},
        {30, "20ac", 12, "e282ac"},
        {30, "20ac", 22, "refused"},
        {28, "0001f600", 30, "refused"},
        {28, "0001f600", 12, "f09f9880"},
        {19, "4123", 20, "4123"},      // copied, not converted
        {12, "c0", 28, "refused"},     // malformed UTF-8
    };
    for (const Case& c : cases) {
        asn_directoryString d;
        load(d, c.from, c.value);
        buffer_t out;
        // The 'x' (78) stands for what the caller already had. On success the result follows it;
        // on refusal the output must be exactly 78, so "a&b" to PrintableString may not leave the
        // 'a' behind.
        out.append("x");
        int rc = appendConverted(d, c.to, out);
        std::string expect = std::string("78") + (strcmp(c.result, "refused") ? c.result : "");
        EXPECT_EQ(rc, strcmp(c.result, "refused") ? 0 : ASN_CANT_CONVERT)
            << c.from << ":" << c.value << " -> " << c.to;
        EXPECT_EQ(toHex(out), expect) << c.from << ":" << c.value << " -> " << c.to;
    }
    asn_directoryString none;
    buffer_t out;
    std::string raw = "A";
    r_buffer_t in = view(raw);
    ASSERT_EQ(none.set_value_uninterpreted(in), 0);  // bytes but no code set
    EXPECT_EQ(none.convert2IA5(out), ASN_CANT_CONVERT);
}

TEST(CharStringConversions, InPlace)
{
    asn_directoryString d;
    // The overloads without an argument convert the object's own value and change its tag with it.
    // The steps form a chain, e9 to c3a9 to 000000e9 to c265, so their order matters.
    ASSERT_EQ(d.set_value_IA5("\xE9", 0), 0);
    EXPECT_EQ(d.convert2UTF8(), 0);
    EXPECT_EQ(der(d), "0c02c3a9");
    EXPECT_EQ(d.convert2Univ(), 0);
    EXPECT_EQ(der(d), "1c04000000e9");
    EXPECT_EQ(d.convert2printable(), ASN_CANT_CONVERT);
    EXPECT_EQ(der(d), "1c04000000e9") << "a failed conversion leaves the value";
    EXPECT_EQ(d.convert2T61(), 0);
    EXPECT_EQ(der(d), "1402c265");

    ASSERT_EQ(d.set_value_IA5("a&b", 0), 0);
    EXPECT_EQ(d.convert2visible(), 0);
    EXPECT_EQ(der(d), "1a03612662");

    asn_ia5String ia5;
    ASSERT_EQ(ia5.set_value_IA5("a&b", 0), 0);
    // '&' would fit a VisibleString, but this class cannot change its code set. Converting to the
    // set it already has succeeds.
    EXPECT_EQ(ia5.convert2visible(), ASN_CODESET_NOT_PERMITTED);
    EXPECT_EQ(ia5.convert2IA5(), 0);
    asn_directoryString none;
    EXPECT_EQ(none.convert2IA5(), ASN_VALUE_NOT_SET);
}

TEST(DirectoryString, Normalize)
{
    // The first byte of the result shows the choice: 13 for "Jo", 14 where T.61 can spell the
    // text, 0c for the euro sign and U+1F600, which it lacks. A VisibleString converts only to IA5
    // or itself, so even "Jo" fails there and keeps tag 1a.
    struct Case {
        unsigned long codeset;
        const char* value;
        int rc;
        const char* der;
    } cases[] = {
        {30, "004a006f", 0, "13024a6f"},
        {30, "20ac", 0, "0c03e282ac"},
        {30, "00e9", 0, "1402c265"},
        {12, "4a6f", 0, "13024a6f"},
        {22, "612662", 0, "1403612662"},
        {26, "4a6f", ASN_CANT_CONVERT, "1a024a6f"},
        {28, "0001f600", 0, "0c04f09f9880"},
    };
    for (const Case& c : cases) {
        asn_directoryString d;
        load(d, c.codeset, c.value);
        EXPECT_EQ(d.normalize(), c.rc) << c.value;
        EXPECT_EQ(der(d), c.der) << c.value;
    }
    asn_directoryString none;
    EXPECT_EQ(none.normalize(), ASN_VALUE_NOT_SET);
}

TEST(CharStringDecoding, TagsAndCodeSets)
{
    // Rows that fail leave the code set at 0, as it is compared only when rc is 0. Lengths are not
    // checked against the character size: 1c024a6f holds two bytes where a UniversalString
    // character takes four, and still reads. Tag 1a is refused on decoding although set_codeset
    // accepts 26.
    struct Case {
        const char* der;
        int rc;
        unsigned long codeset;
    } cases[] = {
        {"0c024a6f", 0, 12}, {"13024a6f", 0, 19}, {"14024a6f", 0, 20}, {"16024a6f", 0, 22},
        {"1c024a6f", 0, 28}, {"1e024a6f", 0, 30}, {"1a024a6f", ASN_WRONG_TYPE, 0},
        {"04024a6f", ASN_WRONG_TYPE, 0},
        // Constructed (BER) form, segments as OCTET STRINGs.
        {"3306040161040162", 0, 19},
        {"13036126", ASN_NO_MORE_DATA, 0},
    };
    // In 3306040161040162, 33 is tag 13 with the constructed bit 20 set, and the segments 040161
    // and 040162 carry 'a' and 'b'; the tag still reads as 19. 13036126 announces three bytes but
    // has two.
    for (const Case& c : cases) {
        asn_directoryString d;
        std::string raw = fromHex(c.der);
        r_buffer_t in = view(raw);
        EXPECT_EQ(d.read(in), c.rc) << c.der;
        if (c.rc == 0) {
            EXPECT_EQ(d.get_codeset(), c.codeset) << c.der;
            EXPECT_EQ(d.get_tag(), c.codeset) << c.der;
        }
    }
    // The characters are not checked when decoding.
    asn_printableString p;
    std::string amp = fromHex("1303612662");
    r_buffer_t in = view(amp);
    EXPECT_EQ(p.read(in), 0);
    EXPECT_EQ(valueHex(p), "612662");
    asn_printableString wrong;
    // The same content under tag 16 fails, so the tag is checked even though the characters are
    // not.
    std::string ia5 = fromHex("1603612662");
    r_buffer_t in2 = view(ia5);
    EXPECT_EQ(wrong.read(in2), ASN_WRONG_TYPE);
}

}  // namespace
