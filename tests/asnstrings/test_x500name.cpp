/*
 * Exercises X.500 names as text and as DER: each test parses or builds a name, then checks return
 * codes, the text written back, the encoding and equality. The small helpers turn a name into a
 * printable string, so that a failed call shows up as a mismatch in the comparison. Separators and
 * quote marks are state held by the name and copied to its RDNs and AVAs, so the syntax has to be
 * chosen before a text is parsed or written. Later tests cover the string matchers behind equality
 * and the lookup from attribute name to OID.
 */
#include "asn_x500name.h"
#include "hexbytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// check for that. Binary mode keeps the DER bytes from being translated as text.
std::string readFile(const std::string& name)
{
    std::ifstream in(std::string(TRV_TEST_DATA_DIR "/asnstrings/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The word "error" holds letters that are not hex digits, so a failed write cannot match an
// expected hex encoding.
std::string der(const asn_object& o)
{
    buffer_t out;
    if (o.write(out) != 0)
        return "error";
    return toHex(out);
}

// The return code goes into the string, so a failed comparison shows which error came back.
std::string written(const asn_x500name& n)
{
    buffer_t out;
    int rc = n.get_value_IA5(out);
    return rc == 0 ? bytes(out) : "error " + std::to_string(rc);
}

// The text is split by the syntax n holds at the time of the call, so call useSyntax first when
// the default is not wanted. The result is the parser's own code, 0 for success.
int parse(asn_x500name& n, const std::string& text)
{
    r_buffer_t in = view(text);
    return n.set_value_IA5(in);
}

// Only 'R' selects RFC 1779; every other letter falls through to OSF.
void useSyntax(asn_x500name& n, char syntax)
{
    if (syntax == 'R')
        n.set_syntax_1779();
    else
        n.set_syntax_OSF();
}

// Subject names made by openssl (make-names.sh): decoded, written in both
// presets, and parsed back from either text to the same DER.
TEST(X500Name, OpensslSubjects)
{
    // The two texts list the same RDNs in opposite order. C=US is the first RDN in the encoding,
    // so it opens the OSF text and closes the RFC 1779 one.
    struct Case {
        const char* file;
        const char* osf;
        const char* rfc1779;
    } cases[] = {
        {"name-jo.der", "/C=US/O=Acme/CN=Jo Smith", "CN=Jo Smith;O=Acme;C=US"},
        {"name-multi.der", "/C=US/O=Acme/CN=Jo,OU=Sales", "CN=Jo+OU=Sales;O=Acme;C=US"},
        {"name-amp.der", "/C=US/CN=a&b", "CN=a&b;C=US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string encoded = readFile(c.file);
        ASSERT_FALSE(encoded.empty());
        asn_x500name name;
        r_buffer_t in = view(encoded);
        ASSERT_EQ(name.read(in), 0);
        // Nothing may be left over: read moves the cursor past the whole encoding.
        EXPECT_EQ(in.length, 0u);
        EXPECT_EQ(der(name), toHex(encoded));

        name.set_syntax_OSF();
        EXPECT_EQ(written(name), c.osf);
        name.set_syntax_1779();
        EXPECT_EQ(written(name), c.rfc1779);

        // fromOsf gets no preset call and so also checks that a new name starts with the OSF
        // syntax; from1779 needs its preset before the parse.
        asn_x500name fromOsf, from1779;
        ASSERT_EQ(parse(fromOsf, c.osf), 0);
        EXPECT_EQ(der(fromOsf), toHex(encoded));
        from1779.set_syntax_1779();
        ASSERT_EQ(parse(from1779, c.rfc1779), 0);
        EXPECT_EQ(der(from1779), toHex(encoded));
        EXPECT_TRUE(fromOsf == name);
    }
}

// Parsing: syntax (O = OSF, R = RFC 1779), text, result, then the name as
// written back under OSF with the SEQUENCE order made visible.
TEST(X500Name, ParsingTable)
{
    struct Case {
        // Governs the parse only. The RFC 1779 row "CN=Jo;O=Acme;C=US" is therefore expected back
        // as "/C=US/O=Acme/CN=Jo", which proves that the RDNs were stored in reverse of the text.
        char syntax;
        const char* text;
        int rc;
        // Quotes in the input come back as escapes: "\"Smith, Jo\"" is written Smith\, Jo. Quoted
        // leading spaces survive as escaped spaces, but trailing ones are dropped even inside
        // quotes. Rows that expect an error leave this empty, and it is not compared.
        const char* osf;
        // An empty piece between separators is an RDN of its own, but one last separator opens
        // nothing: "/C=US//O=Acme" has 3, "/C=US/" has 1, "//" has 1 and "/" has 0.
        int rdns;
    } cases[] = {
        {'O', "/C=US/O=Acme/CN=Jo Smith", 0, "/C=US/O=Acme/CN=Jo Smith", 3},
        {'O', "C=US/O=Acme/CN=Jo Smith", 0, "/C=US/O=Acme/CN=Jo Smith", 3},
        {'R', "CN=Jo;O=Acme;C=US", 0, "/C=US/O=Acme/CN=Jo", 3},
        {'R', ";CN=Jo;O=Acme;C=US", 0, "/C=US/O=Acme/CN=Jo", 3},
        {'O', "/CN=  Jo   Smith  ", 0, "/CN=Jo Smith", 1},
        {'O', "/CN=\"  Jo  \"", 0, "/CN=\\ \\ Jo", 1},
        {'O', "/CN=a\\/b", 0, "/CN=a\\/b", 1},
        {'O', "/CN=Smith, Jo", ASN_X500_NO_AVA_SEP, "", 0},
        {'O', "/CN=Smith\\, Jo", 0, "/CN=Smith\\, Jo", 1},
        {'O', "/CN=\"Smith, Jo\"", 0, "/CN=Smith\\, Jo", 1},
        {'O', "/O=\"A/B\"/CN=x", 0, "/O=A\\/B/CN=x", 2},
        {'O', "/CN=a\\\"b,OU=c", 0, "/CN=a\\\"b,OU=c", 1},
        {'O', "cn=Jo", ASN_X500_OID_SYNTAX_ERROR, "", 0},
        {'O', "/2.5.4.3=Jo", 0, "/CN=Jo", 1},
        {'O', "/1.2.3.4=x", 0, "/1.2.3.4=x", 1},
        {'O', "/1.2..4=x", 0, "/1.2.0.4=x", 1},
        {'O', "/1.2.3.=x", 0, "/1.2.3.0=x", 1},
        {'O', "/2.5.4.x=Jo", ASN_X500_OID_SYNTAX_ERROR, "", 0},
        {'O', "/=Jo", ASN_X500_OID_SYNTAX_ERROR, "", 0},
        {'O', "/CN", ASN_X500_NO_AVA_SEP, "", 0},
        {'O', "/CN=", ASN_X500_NO_VALUE, "", 0},
        {'O', "/CN=Jo\\", ASN_VALUE_OVERFLOW, "", 0},
        {'O', "/C=US/CN=Jo,,OU=x", ASN_X500_NO_AVA_SEP, "", 0},
        {'O', "/C=US//O=Acme", 0, "/C=US//O=Acme", 3},
        {'O', "/C=US/", 0, "/C=US", 1},
        {'O', "/", 0, "/", 0},
        {'O', "", 0, "/", 0},
        {'O', "//", 0, "//", 1},
        {'O', "/C=US,O=Acme/CN=Jo", 0, "/C=US,O=Acme/CN=Jo", 2},
        {'R', "CN=Jo+OU=Sales;C=US", 0, "/C=US/CN=Jo,OU=Sales", 2},
        {'O', "/MAIL=jo@example.com", 0, "/MAIL=jo@example.com", 1},
        {'O', "/CN=a=b", 0, "/CN=a=b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        asn_x500name name;
        // Starting from a filled name shows that a new parse replaces the old content, and that a
        // failed one clears it instead of leaving O=previous behind.
        ASSERT_EQ(parse(name, "/O=previous"), 0);
        useSyntax(name, c.syntax);
        EXPECT_EQ(parse(name, c.text), c.rc);
        EXPECT_EQ(name.get_child_count(), c.rdns);
        // Holds for every row: a name with no RDNs, even after a failed parse, still counts as
        // present.
        EXPECT_TRUE(name.is_present());
        // Switching after the parse lets one expected column serve both syntaxes.
        name.set_syntax_OSF();
        if (c.rc == 0) {
            EXPECT_EQ(written(name), c.osf);
        } else {
            EXPECT_EQ(written(name), "/") << "a failed parse leaves no RDNs";
        }
    }
}

// The IA5 entry point picks a string type from the characters: "Jo" fits PrintableString (19), '&'
// or '@' moves the value to 20, and '#' or a byte above 0x7F moves it to UTF8String (12). The
// UTF-8 entry point gives 12 for every row, even for plain "Jo".
TEST(X500Name, ValueCodeSets)
{
    struct Case {
        const char* text;
        unsigned long codeset;
    } cases[] = {
        {"/CN=Jo", 19}, {"/CN=a&b", 20}, {"/MAIL=jo@example.com", 20}, {"/CN=\xE9t\xE9", 12},
        {"/CN=\xA8", 12}, {"/CN=R&D #1", 12},
    };
    for (const Case& c : cases) {
        asn_x500name ia5, utf8;
        ASSERT_EQ(parse(ia5, c.text), 0);
        EXPECT_EQ(ia5[0]->get_element(0)->value.get_codeset(), c.codeset) << c.text;
        std::string text = c.text;
        r_buffer_t in = view(text);
        ASSERT_EQ(utf8.set_value_UTF8(in), 0);
        EXPECT_EQ(utf8[0]->get_element(0)->value.get_codeset(), 12u) << c.text;
    }
}

// An empty name is written as its single separator, which parses back to an empty name.
TEST(X500Name, EmptyNamesAndFailures)
{
    asn_x500name osf, rfc;
    rfc.set_syntax_1779();
    EXPECT_EQ(written(osf), "/");
    EXPECT_EQ(written(rfc), ";");

    // A value with no IA5 form: the output keeps only what it had.
    asn_x500name name;
    asn_AVA* ava = name.add_element()->add_element();
    const unsigned long cn[] = {2, 5, 4, 3};
    ASSERT_EQ(ava->type.set_value(cn, 4), 0);
    // U+20AC lies outside Latin-1, so this value can be written as UTF-8 but not through the IA5
    // form. The zero ends the string.
    const unsigned short euro[] = {0x20AC, 0};
    ASSERT_EQ(ava->value.set_value_BMP(euro), 0);
    buffer_t out;
    // The writers append, so text already in the buffer reveals whether a failed call takes back
    // what it had begun to write, such as "/CN=".
    out.append("keep");
    EXPECT_EQ(name.get_value_IA5(out), ASN_CANT_CONVERT);
    EXPECT_EQ(bytes(out), "keep");
    ASSERT_EQ(name.get_value_UTF8(out), 0);
    EXPECT_EQ(bytes(out), "keep/CN=\xE2\x82\xAC");

    // An AVA with neither type nor value reports that it is not set, unlike an empty name, which
    // can be written.
    asn_AVA lone;
    buffer_t ignored;
    EXPECT_EQ(lone.get_value_IA5(ignored), ASN_VALUE_NOT_SET);
}

TEST(X500Name, BMPAndUniversalForms)
{
    // CN=Jo in UCS-2, with trailing spaces.
    std::string bmp = fromHex("0043004e003d004a006f00200020");
    asn_x500name name;
    r_buffer_t in = view(bmp);
    ASSERT_EQ(name.set_value_BMP(in), 0);
    // Used only before name is parsed again further down, because a parse replaces the RDNs this
    // pointer leads into.
    const asn_AVA* ava = name[0]->get_element(0);
    EXPECT_EQ(ava->value.get_codeset(), 30u);
    // Tag 1e is 30, the BMPString type checked above, and 04 is the length in bytes: two units, J
    // and o. The two trailing spaces of the input are gone.
    EXPECT_EQ(der(ava->value), "1e04004a006f");
    buffer_t out;
    ASSERT_EQ(name.get_value_BMP(out), 0);
    // The written form starts with the separator 002f although the input had none.
    EXPECT_EQ(toHex(out), "002f0043004e003d004a006f");
    buffer_t univ;
    ASSERT_EQ(name.get_value_Univ(univ), 0);
    asn_x500name back;
    ASSERT_EQ(back.set_value_Univ(univ), 0);
    // Parsing from the Universal form stores the value as type 28 while name still holds type 30,
    // so the equality check that follows compares across string types.
    EXPECT_EQ(back[0]->get_element(0)->value.get_codeset(), 28u);
    EXPECT_TRUE(back == name);

    // A type character beyond Latin-1 cannot be an attribute name.
    std::string wide = fromHex("0043014e003d004a");
    r_buffer_t in2 = view(wide);
    EXPECT_EQ(name.set_value_BMP(in2), ASN_CANT_CONVERT);
    // The failed parse has also removed the CN=Jo that name held before.
    EXPECT_EQ(name.get_child_count(), 0);
    // A separator unit has zero high bytes: 0x013D is not "=".
    std::string notSep = fromHex("0043004e013d004a");
    r_buffer_t in3 = view(notSep);
    EXPECT_EQ(name.set_value_BMP(in3), ASN_X500_NO_AVA_SEP);
}

// Values holding the syntax's own characters are escaped so that every
// string written parses back to the same name, in both presets and forms.
TEST(X500Name, WrittenValuesParseBack)
{
    const char* values[] = {
        "Jo Smith", "a/b", "a,b", "a;b", "a+b", "a\\b", "a\\", "\\", "a\"b", "\"", "\"\"",
        "\"a/b\"", "a\\/b", "a\\\"/", " lead", "two  spaces", "   ", "", "=", "a=b", "é/ü",
        "x\\\\", "\\,", ",", "/", "a\"b,c\"d;e+f\\g",
    };
    const unsigned long cn[] = {2, 5, 4, 3};
    const unsigned long o[] = {2, 5, 4, 10};
    for (char syntax : {'O', 'R'}) {
        for (const char* v : values) {
            SCOPED_TRACE(std::string(1, syntax) + " [" + v + "]");
            // Two RDNs, the second with two AVAs, all holding the value.
            asn_x500name name;
            useSyntax(name, syntax);
            asn_AVA* a = name.add_element()->add_element();
            asn_RDN* second = name.add_element();
            asn_AVA* b = second->add_element();
            asn_AVA* c = second->add_element();
            for (asn_AVA* ava : {a, b, c}) {
                // Only b gets the O type, so the second RDN holds O and CN with the same value.
                // Both arrays have four arcs, which the fixed count relies on.
                ASSERT_EQ(ava->type.set_value(ava == b ? o : cn, 4), 0);
                ASSERT_EQ(ava->value.set_value_UTF8(v), 0);
            }
            // RDNs and AVAs hold their own copies of the separators, so elements added by hand
            // need the name's options passed down before the text is written.
            name.propagate_syntax_options();
            for (bool utf8 : {false, true}) {
                buffer_t text;
                ASSERT_EQ(utf8 ? name.get_value_UTF8(text) : name.get_value_IA5(text), 0);
                asn_x500name back;
                useSyntax(back, syntax);
                int rc = utf8 ? back.set_value_UTF8(text) : back.set_value_IA5(text);
                ASSERT_EQ(rc, 0) << bytes(text);
                std::string value = v;
                bool trailingSpace = !value.empty() && value.back() == ' ';
                // The check stands after the parse, so the value of three spaces must still be
                // written and accepted; only the comparison is skipped.
                if (trailingSpace)
                    continue;  // unquoting always drops trailing spaces
                EXPECT_TRUE(back == name) << bytes(text);
                // The values were set as UTF-8 strings. The IA5 parser may choose another type,
                // PrintableString for "Jo Smith" for one, so there the names are equal while the
                // encodings differ.
                if (utf8) {
                    EXPECT_EQ(der(back), der(name)) << bytes(text);
                }
            }
        }
    }
}

TEST(X500Name, WrittenEmptyRDNsParseBack)
{
    const char* texts[] = {"//", "/C=US//O=Acme", "//C=US", "/C=US//", "///"};
    for (char syntax : {'O', 'R'}) {
        for (const char* t : texts) {
            asn_x500name name;
            ASSERT_EQ(parse(name, t), 0);
            // The text was parsed under the default OSF syntax; switching now makes the writer
            // place the empty RDNs in reversed order too, where a missing separator would lose one
            // of them.
            useSyntax(name, syntax);
            std::string text = written(name);
            asn_x500name back;
            useSyntax(back, syntax);
            ASSERT_EQ(parse(back, text), 0) << text;
            EXPECT_EQ(der(back), der(name)) << syntax << " " << t << " -> " << text;
        }
    }
}

TEST(X500Name, SyntaxOptions)
{
    asn_x500name name;
    ASSERT_EQ(name.set_oid_subident_separator(':'), 0);
    ASSERT_EQ(parse(name, "/2:5:4:3=Jo/1:2:3:4=x"), 0);
    EXPECT_EQ(written(name), "/CN=Jo/1.2.3.4=x");   // the notation's dots, whatever the parser took
    // A separator outside ASCII is refused, and the one in force stays.
    EXPECT_EQ(name.set_rdn_separator('\xE9'), ASN_CANT_CONVERT);
    EXPECT_EQ(name.rdn_separator, '/');

    // Options reach existing RDNs and AVAs, and parsed ones.
    ASSERT_EQ(name.set_quote_mark('!'), 0);
    EXPECT_EQ(name[0]->quote_mark, '!');
    EXPECT_EQ(name[0]->get_element(0)->quote_mark, '!');
    // With '!' as the quote mark, the '/' after it belongs to the value. Were it still a
    // separator, "b" would be an RDN without '=' and the parse would fail.
    ASSERT_EQ(parse(name, "/CN=a!/b"), 0);
    EXPECT_EQ(written(name), "/CN=a!/b");
    // This AVA was made by the second parse, so the option reached it from the name and not from
    // the earlier elements.
    EXPECT_EQ(name[0]->get_element(0)->quote_mark, '!');

    // Distinct quote marks.
    asn_x500name angle;
    angle.set_open_quote_mark('<');
    angle.set_close_quote_mark('>');
    // The quoted slash does not split the name. On output it is escaped instead of quoted, and so
    // is a lone closing mark, as in x\>y.
    ASSERT_EQ(parse(angle, "/CN=<a/b>/O=x>y"), 0);
    EXPECT_EQ(written(angle), "/CN=a\\/b/O=x\\>y");
    asn_x500name lt;
    lt.set_open_quote_mark('<');
    lt.set_close_quote_mark('>');
    asn_AVA* ava = lt.add_element()->add_element();
    const unsigned long cn[] = {2, 5, 4, 3};
    ava->type.set_value(cn, 4);
    // An opening mark that is not closed: left unescaped, it would start a quotation when the text
    // is read back.
    ava->value.set_value_UTF8("a</b");
    lt.propagate_syntax_options();
    std::string text = written(lt);
    asn_x500name back;
    back.set_open_quote_mark('<');
    back.set_close_quote_mark('>');
    ASSERT_EQ(parse(back, text), 0) << text;
    EXPECT_TRUE(back == lt) << text;

    // Decoded RDNs keep their defaults until the name's options are set.
    std::string encoded = readFile("name-multi.der");
    asn_x500name decoded;
    r_buffer_t in = view(encoded);
    ASSERT_EQ(decoded.read(in), 0);
    // Index 2 is the third RDN, the one that holds both CN and OU, where this separator is
    // actually written.
    EXPECT_EQ(decoded[2]->ava_separator, ',');
    decoded.set_syntax_1779();
    EXPECT_EQ(decoded[2]->ava_separator, '+');
}

TEST(X500Matching, Matchers)
{
    struct Case {
        const char* a;
        const char* b;
        // Both matchers skip leading spaces and treat a run of spaces as one, so "a " equals "a
        // ", yet "ab " differs from "ab". The second one also folds Latin-1 case: E9 matches C9,
        // but FF and DF are no case pair although they too differ by 0x20.
        int exact;
        int ignore;
    } cases[] = {
        {" ab", "AB", 0, 1},      {"ab ", "ab", 0, 0},      {"a  b", "A B", 0, 1},
        {"a b", "a b", 1, 1},     {"ab", "AB", 0, 1},       {"", "", 1, 1},
        {"  ", "", 1, 1},         {"a", "", 0, 0},          {"a ", "a  ", 1, 1},
        {"a b", "ab", 0, 0},      {"\xE9", "\xC9", 0, 1},   {"\xFF", "\xDF", 0, 0},
        {"x y", "x ", 0, 0},      {"x ", "x y", 0, 0},
    };
    for (const Case& c : cases) {
        std::string a = c.a, b = c.b;
        r_buffer_t va = view(a), vb = view(b);
        EXPECT_EQ(caseExactMatch_IA5(va, vb), c.exact) << c.a << "|" << c.b;
        EXPECT_EQ(caseIgnoreMatch_IA5(va, vb), c.ignore) << c.a << "|" << c.b;
        // The overloads taking a zero-terminated string must agree with those taking a buffer.
        EXPECT_EQ(caseExactMatch_IA5(va, reinterpret_cast<const unsigned char*>(c.b)), c.exact);
        EXPECT_EQ(caseIgnoreMatch_IA5(va, reinterpret_cast<const unsigned char*>(c.b)), c.ignore);
    }
}

TEST(X500Matching, NameEquality)
{
    asn_x500name a, b;
    ASSERT_EQ(parse(a, "/C=US/CN=Jo  Smith"), 0);
    ASSERT_EQ(parse(b, "/C=us/CN=JO SMITH"), 0);
    EXPECT_TRUE(a == b);  // PrintableStrings ignore case and space runs

    asn_x500name u1, u2;
    std::string t1 = "/CN=Jo  Smith", t2 = "/CN=JO SMITH";
    r_buffer_t v1 = view(t1), v2 = view(t2);
    ASSERT_EQ(u1.set_value_UTF8(v1), 0);
    ASSERT_EQ(u2.set_value_UTF8(v2), 0);
    EXPECT_FALSE(u1 == u2);  // other code sets compare exactly

    asn_x500name p, u;
    ASSERT_EQ(parse(p, "/CN=Jo"), 0);
    std::string t3 = "/CN=Jo";
    r_buffer_t v3 = view(t3);
    ASSERT_EQ(u.set_value_UTF8(v3), 0);
    EXPECT_TRUE(p == u);  // compared as Universal strings

    asn_x500name other, longer, multi;
    ASSERT_EQ(parse(other, "/CN=Jo/O=x"), 0);
    EXPECT_FALSE(p == other);
    ASSERT_EQ(parse(longer, "/O=Jo"), 0);
    EXPECT_FALSE(p == longer);  // types differ
    // One RDN as in p, but with two AVAs, so a repeated AVA is not folded into one.
    ASSERT_EQ(parse(multi, "/CN=Jo,CN=Jo"), 0);
    EXPECT_FALSE(p == multi);
    asn_x500name empty1, empty2;
    EXPECT_TRUE(empty1 == empty2);
}

TEST(X500Attributes, Lookup)
{
    struct Case {
        const char* name;
        unsigned char separator;
        int rc;
        const char* oid;
        int match;
    } cases[] = {
        {"C", '.', 0, "2.5.4.6", 1},        {"O", '.', 0, "2.5.4.10", 0},
        {"OU", '.', 0, "2.5.4.11", 0},      {"CN", '.', 0, "2.5.4.3", 0},
        {"L", '.', 0, "2.5.4.7", 0},        {"ST", '.', 0, "2.5.4.8", 0},
        {"T", '.', 0, "2.5.4.12", 0},       {"PC", '.', 0, "2.5.4.17", 0},
        {"MAIL", '.', 0, "1.2.840.113549.1.9.1", 0},
        {" CN", '.', 0, "2.5.4.3", 0},      {"cn", '.', ASN_X500_OID_SYNTAX_ERROR, "", 0},
        {"2.5.4.3", '.', 0, "2.5.4.3", 1},  {"2..5", '.', 0, "2.0.5", 1},
        {"2.5.", '.', 0, "2.5.0", 1},       {"2:5:4:3", ':', 0, "2.5.4.3", 1},
        {"2.5.4.3", ':', ASN_X500_OID_SYNTAX_ERROR, "", 0},
        {"", '.', ASN_X500_OID_SYNTAX_ERROR, "", 0},
        {"CN ", '.', ASN_X500_OID_SYNTAX_ERROR, "", 0},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        r_buffer_t in = view(name);
        asn_oid oid;
        // Starts at a value no row expects, so a successful lookup that does not set it is
        // noticed.
        match_t match = 9;
        EXPECT_EQ(attr_lookup(in, c.separator, oid, match), c.rc) << c.name;
        buffer_t shown;
        oid.display(shown);
        if (c.rc == 0) {
            EXPECT_EQ(bytes(shown), c.oid) << c.name;
            EXPECT_EQ(match, c.match) << c.name;
        } else {
            // After a failed lookup the OID displays as nothing, so no partly parsed arcs remain.
            EXPECT_EQ(shown.length, 0u) << c.name;
        }
    }
    // The table has more rows than names; unused rows have a null name, and the last row must be
    // one of them.
    int used = 0;
    for (const attr_entry_t& row : attr_table)
        used += row.attrName != nullptr;
    EXPECT_EQ(used, 9);
    EXPECT_EQ(attr_table[max_attrs - 1].attrName, nullptr);
    EXPECT_STREQ(attrName_MAIL, "MAIL");
    EXPECT_EQ(attrOid_MAIL.count, 7u);
}

}  // namespace
