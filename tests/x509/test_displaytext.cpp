// DisplayText: only PrintableString and VisibleString.
#include "displaytext.h"
#include "x509test.h"

namespace {

using namespace x509test;

// The setter takes PrintableString (tag 0x13) if the whole text fits it, otherwise VisibleString
// (0x1a): & is outside the printable set, = is inside it.
TEST(DisplayTextRules, ChoosingSetterPrefersPrintable)
{
    struct Row {
        const char* text;
        const char* der;
    } rows[] = {
        {"Jo", "13024a6f"},
        {"a&b", "1a03612662"},
        {"a=b", "1303613d62"},
    };
    for (const Row& row : rows) {
        DisplayText t;
        std::string text = row.text;
        r_buffer_t view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        ASSERT_EQ(t.set_value_IA5(view, 1), 0) << row.text;
        EXPECT_EQ(hexOf(t), row.der) << row.text;
    }
}

TEST(DisplayTextRules, OnlyPrintableAndVisibleElementsAreRead)
{
    struct Row {
        const char* der;
        int result;
    } rows[] = {
        {"13024a6f", 0},             // PrintableString
        {"1a03612662", 0},           // VisibleString
        {"16024a6f", ASN_WRONG_TYPE},  // IA5String
        {"1e04004a006f", ASN_WRONG_TYPE},  // BMPString
        {"0c024a6f", ASN_WRONG_TYPE},  // UTF8String
    };
    for (const Row& row : rows) {
        DisplayText t;
        // The tag decides, not the text: 4a6f is taken under 0x13 and refused under 0x16 and 0x0c.
        EXPECT_EQ(decode(t, der(row.der)), row.result) << row.der;
        if (row.result == 0) {
            EXPECT_EQ(hexOf(t), row.der);
        }
    }
}

TEST(DisplayTextRules, CodeSets)
{
    DisplayText t;
    // The numbers are universal tags: UTF8String 12, TeletexString 20, IA5String 22,
    // UniversalString 28 and BMPString 30 are refused, PrintableString 19 and VisibleString 26
    // accepted.
    for (unsigned long set : {12ul, 20ul, 22ul, 28ul, 30ul}) {
        EXPECT_FALSE(t.check_accepted_codeset(set)) << set;
        EXPECT_FALSE(t.check_preferred_codeset(set)) << set;
    }
    for (unsigned long set : {19ul, 26ul}) {
        EXPECT_TRUE(t.check_accepted_codeset(set)) << set;
        EXPECT_TRUE(t.check_preferred_codeset(set)) << set;
    }
    EXPECT_EQ(t.is_polymorphic(), 1);
    // The class counts as well as the number: 19 as a context tag is no PrintableString.
    EXPECT_FALSE(t.check_type(19, ASN_CONTEXT));
    std::string text = "x";
    // Even a text that would fit PrintableString is refused when it is handed over as UTF-8.
    EXPECT_EQ(t.set_value_UTF8(&text[0]), ASN_CODESET_NOT_PERMITTED);
}

}  // namespace
