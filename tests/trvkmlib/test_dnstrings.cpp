// Distinguished names of the key-management interface: item strings, the
// names built from them (read back by openssl asn1parse), names taken apart
// (against openssl x509 -nameopt RFC2253), the RFC 1485 parser and the
// value extractors.
#include "kmtest.h"
#include "commandrunner.h"
#include "scratchdir.h"
#include "trvasnutility.h"
#include "trvkmdn.h"
#include "x509_certificate.h"

#include "asn_strings.h"
#include "asn_x500name.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace kmtest;

namespace {

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// Lets a unique_ptr release an item through the library, together with the strings it owns, also
// when an assertion leaves the test early.
struct ItemDeleter {
    void operator()(TRVKM_DNItem* item) const { TRVKM_FreeDNItem(item); }
};
using ItemPtr = std::unique_ptr<TRVKM_DNItem, ItemDeleter>;

// An item owning copies of the texts given.
ItemPtr itemOf(const char* cn, const char* o, const char* c, const char* ou = nullptr)
{
    // The item and its strings come from the library's allocator because TRVKM_FreeDNItem releases
    // them later.
    auto* item = static_cast<TRVKM_DNItem*>(TRVKM_Malloc(sizeof(TRVKM_DNItem)));
    // Has to come before the assignments: the fields not set below, such as the locality, get
    // their state from this call alone.
    TRVKM_InitDNItem(&item);
    item->commonName = TRVKM_Strdup(cn);
    item->organizationName = TRVKM_Strdup(o);
    item->countryName = TRVKM_Strdup(c);
    item->organizationUnitName = TRVKM_Strdup(ou);
    return ItemPtr(item);
}

// On failure the text is empty and the code goes to result if the caller gave one. The string is
// copied first, so the library's own can be freed here on every path.
std::string text1485(const TRVKM_DNItem& item, int* result = nullptr)
{
    char* out = nullptr;
    const int rc = KMCMS_ConvertDNItemTo1485String(&item, &out);
    if (result != nullptr)
        *result = rc;
    std::string text = out != nullptr ? out : "";
    TRVKM_Free(out);
    return text;
}

// Builds the name from the item's fields and returns its DER encoding. A failed build is recorded,
// but the function still returns the encoding of whatever name it has.
Bytes builtName(const TRVKM_DNItem& item)
{
    asn_x500name name;
    EXPECT_EQ(KMCMS_BuildName(item, name), 0);
    const TRVBuffer der = TRVASNUtility::getDEREncoding(name);
    return Bytes(der.getValue(), der.getValue() + der.getLength());
}

// openssl asn1parse's lines naming attribute types and string values.
std::vector<std::string> parsedLines(const Bytes& der)
{
    trvtest::ScratchDir dir;
    const std::string file = dir.file("name.der");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before openssl opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), std::streamsize(der.size()));
    const CommandResult parsed = runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-inform", "DER", "-in", file}, {}, true);
    EXPECT_EQ(parsed.status, 0) << std::string(parsed.out.begin(), parsed.out.end());
    std::istringstream in(std::string(parsed.out.begin(), parsed.out.end()));
    std::vector<std::string> lines;
    // Lines for SEQUENCE and SET match neither word and drop out. The cut goes behind "prim:" and
    // one more space, six characters in all, which removes offsets and lengths.
    for (std::string line; std::getline(in, line);)
        if (line.find("OBJECT") != std::string::npos || line.find("STRING") != std::string::npos)
            lines.push_back(line.substr(line.find("prim:") + 6));
    return lines;
}

// Drops leading spaces and reduces each run of spaces to one, undoing the column padding of
// asn1parse: "OBJECT            :countryName" becomes "OBJECT :countryName".
std::string squeezed(std::string line)
{
    std::string out;
    for (char c : line)
        if (c != ' ' || (!out.empty() && out.back() != ' '))
            out += c;
    return out;
}

TEST(DNStrings, ItemStringAndBuiltNameInOpenssl)
{
    const ItemPtr item = itemOf("Doe, John", "Acme", "US");
    EXPECT_EQ(text1485(*item), "CN=\"Doe, John\", O=Acme, C=US");
    char* text = nullptr;
    ASSERT_EQ(KMCMS_ConvertDNItemTo2253String(item.get(), &text), 0);
    // The 2253 form differs from the 1485 one only in its separator here. The comma in the value
    // is still quoted.
    EXPECT_STREQ(text, "CN=\"Doe, John\"/O=Acme/C=US");
    TRVKM_Free(text);
    std::vector<std::string> lines;
    for (const std::string& line : parsedLines(builtName(*item)))
        lines.push_back(squeezed(line));
    // The encoded name runs from country to common name, the reverse of the order in the item
    // strings.
    const std::vector<std::string> expected = {
        "OBJECT :countryName",      "PRINTABLESTRING :US", "OBJECT :organizationName", "PRINTABLESTRING :Acme",
        "OBJECT :commonName", "PRINTABLESTRING :Doe, John",
    };
    EXPECT_EQ(lines, expected);
}

TEST(DNStrings, EveryValueStaysOneAttribute)
{
    // Separators, quote marks and backslashes stay inside their value.
    const char* const values[] = {"x/O=Other", "a\"b", "back\\slash/", " lead", "semi;colon+plus"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const ItemPtr item = itemOf(value, nullptr, "US");
        asn_x500name name;
        ASSERT_EQ(KMCMS_BuildName(*item, name), 0);
        // One RDN for the common name and one for the country. A separator taken at face value, as
        // in "x/O=Other", would make a third.
        ASSERT_EQ(name.get_child_count(), 2);
        const ItemPtr back(KMCMS_GetDNFromAsnName(name));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->commonName, value);
        // The library's own parser reads the item string the same way.
        RDNSeq* parsed = nullptr;
        // The parser takes a pointer to writable characters, so it gets a string of its own rather
        // than a literal.
        std::string text = text1485(*item);
        ASSERT_EQ(ParseRDNSeq(&text[0], &parsed), 0);
        ASSERT_EQ(RDNSeqGetCount(parsed), 2);
        // The list starts with the last RDN of the text, so C=US comes first and the common name
        // is next.
        EXPECT_STREQ(parsed->next->rdn->value, value);
        FreeRDNSeqList(parsed);
    }
}

TEST(DNStrings, ItemFailures)
{
    int rc = 0;
    // The temporary item lives until the end of the full statement, so passing a reference to it
    // is valid.
    text1485(*itemOf("Jo", "Acme", ""), &rc);
    EXPECT_EQ(rc, TRVKM_ERR_DN_C_NULL);
    // A common name of blanks alone counts as missing.
    text1485(*itemOf("   ", "Acme", "US"), &rc);
    EXPECT_EQ(rc, TRVKM_ERR_DN_CN_NULL);
    // 1023 characters fit; one more is refused, never cut.
    const std::string fits = "CN=" + std::string(1014, 'x') + ", C=US";
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_EQ(text1485(*itemOf(std::string(1014, 'x').c_str(), nullptr, "US"), &rc), fits);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text1485(*itemOf(std::string(1015, 'x').c_str(), nullptr, "US"), &rc), "");
    EXPECT_EQ(rc, TRVKM_ERR_INVALID_DN_INPUT);
    EXPECT_EQ(KMCMS_ConvertDNItemTo1485String(nullptr, nullptr), TRVKM_ERR_NULL_PARAMETER);
    // Initialising accepts a null address as well as the address of a null pointer, and freeing
    // accepts null.
    TRVKM_InitDNItem(nullptr);
    TRVKM_DNItem* none = nullptr;
    TRVKM_InitDNItem(&none);
    TRVKM_FreeDNItem(nullptr);
}

// Checks each field against a second opinion: openssl's one-line subject is split up and regrouped
// by attribute type, with values joined the way the library joins them.
TEST(DNStrings, TakenApartAsOpensslPrintsIt)
{
    x509_certificate certificate;
    kmtest::decode(data("dn-cert.der"), certificate);
    const ItemPtr item(KMCMS_GetDNFromAsnName(certificate.tbsCertificate.subject));
    ASSERT_NE(item, nullptr);
    // openssl prints the RDNs and the values of an RDN last first.
    trvtest::ScratchDir dir;
    const CommandResult subject = runCommand(openssl({"x509", "-inform", "DER", "-in",
        fixture::path("trvkmlib/dn-cert.der"), "-noout", "-subject", "-nameopt", "RFC2253"}));
    ASSERT_EQ(subject.status, 0);
    std::string line(subject.out.begin(), subject.out.end());
    // Removes the "subject=" in front. The next line removes the newline at the end, which would
    // otherwise become part of the last value.
    line = line.substr(line.find('=') + 1);
    line.erase(line.find_last_not_of('\n') + 1);
    std::vector<std::vector<std::pair<std::string, std::string>>> rdns;
    std::istringstream in(line);
    // Splitting at each comma and plus sign works only while the fixture's values contain neither,
    // as escapes are not handled here.
    for (std::string rdn; std::getline(in, rdn, ',');) {
        rdns.emplace_back();
        std::istringstream avas(rdn);
        // Inserting at the front reverses the values within an RDN, and the loop below walks the
        // RDNs backwards. Together they restore the encoded order: OU=Two+OU=One gives One and
        // then Two.
        for (std::string ava; std::getline(avas, ava, '+');)
            rdns.back().insert(rdns.back().begin(), {ava.substr(0, ava.find('=')), ava.substr(ava.find('=') + 1)});
    }
    std::map<std::string, std::string> expected;
    for (auto r = rdns.rbegin(); r != rdns.rend(); ++r)
        for (size_t a = 0; a < r->size(); ++a) {
            std::string& joined = expected[(*r)[a].first];
            // Values of one type are joined by " + " when they follow within the same RDN and by
            // ", " when they come from different RDNs.
            joined += (joined.empty() ? "" : a > 0 ? " + " : ", ") + (*r)[a].second;
        }
    const std::pair<const char*, const char*> fields[] = {
        {"CN", item->commonName},        {"OU", item->organizationUnitName}, {"O", item->organizationName},
        {"L", item->localityName},       {"ST", item->stateOrProvinceName},  {"postalCode", item->postalCode},
        {"C", item->countryName},        {"emailAddress", item->optionalFields[0]},
    };
    for (const auto& field : fields) {
        // Fatal, because comparing a null pointer with a string below would crash.
        ASSERT_NE(field.second, nullptr) << field.first;
        EXPECT_EQ(field.second, expected[field.first]) << field.first;
    }
    EXPECT_EQ(expected["OU"], "One + Two");
    // Taken apart from the name's objects alone, the fields are the same.
    char* apart[8] = {};
    // The indices look shuffled because the function has its own order of outputs. They are chosen
    // so that apart[f] belongs to fields[f] in the table above.
    KMCMS_TakeApartDN(certificate.tbsCertificate.subject, apart[0], apart[6], apart[3], apart[4], apart[2], apart[1],
                      apart[5], apart[7], 0);
    for (size_t f = 0; f < 8; ++f) {
        EXPECT_STREQ(apart[f], fields[f].second) << fields[f].first;
        TRVKM_Free(apart[f]);
    }
    const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate.tbsCertificate.subject);
    // Besides the separate strings the item keeps the complete encoded name, byte for byte the
    // same as a fresh encoding.
    EXPECT_EQ(Bytes(item->nameBER, item->nameBER + item->nameBERLen), Bytes(der.getValue(), der.getValue() + der.getLength()));
}

TEST(DNStrings, BmpStringComesBackAsItsDerInHex)
{
    asn_x500name name;
    kmtest::decode(data("dn-bmp.der"), name);
    const ItemPtr item(KMCMS_GetDNFromAsnName(name));
    ASSERT_NE(item, nullptr);
    // BMPString "Jo": tag 1e, length 4, 004a 006f.
    EXPECT_STREQ(item->commonName, "1e04004a006f");
    EXPECT_STREQ(item->countryName, "US");
    // An attribute the name does not have leaves its field null, not an empty string.
    EXPECT_EQ(item->organizationName, nullptr);
}

// T.61's own '#' (0xA6), an accented letter (0xC2 'e') and its currency
// sign at 0x24 read as their characters, in UTF-8 as UTF8String values are.
TEST(DNStrings, TeletexValuesComeBackAsTheirCharacters)
{
    // SEQUENCE { SET { SEQUENCE { commonName, T61String "R&D \xa61 \xc2e" } } }
    const Bytes der = {0x30, 0x16, 0x31, 0x14, 0x30, 0x12, 0x06, 0x03, 0x55, 0x04, 0x03, 0x14, 0x0b,
                       'R',  '&',  'D',  ' ',  0xa6, '1',  ' ',  0xc2, 'e', '$', '~'};
    asn_x500name name;
    kmtest::decode(der, name);
    const ItemPtr item(KMCMS_GetDNFromAsnName(name));
    ASSERT_NE(item, nullptr);
    // The accent byte 0xC2 and the letter after it combine into one character, é, which is C3 A9
    // in UTF-8. The currency sign becomes C2 A4.
    EXPECT_STREQ(item->commonName, "R&D #1 \xc3\xa9\xc2\xa4~");
}

// Returns an item independent of the decoded name, which ends with this function.
ItemPtr itemOfName(const Bytes& der)
{
    asn_x500name name;
    kmtest::decode(der, name);
    return ItemPtr(KMCMS_GetDNFromAsnName(name));
}

// An attribute's value goes to the field of its own type, also within an
// RDN of several types and in a name of many RDNs.
TEST(DNStrings, EachValueGoesToItsTypesField)
{
    // SEQUENCE { SET { CN "Ann", O "Org" }, SET { C "US" } }, UTF8String values.
    const Bytes mixed = {0x30, 0x27, 0x31, 0x18, 0x30, 0x0a, 0x06, 0x03, 0x55, 0x04, 0x03, 0x0c, 0x03, 0x41,
                         0x6e, 0x6e, 0x30, 0x0a, 0x06, 0x03, 0x55, 0x04, 0x0a, 0x0c, 0x03, 0x4f, 0x72, 0x67,
                         0x31, 0x0b, 0x30, 0x09, 0x06, 0x03, 0x55, 0x04, 0x06, 0x0c, 0x02, 0x55, 0x53};
    // The first RDN holds two types at once, so a field must be chosen by each attribute's own
    // type and not by that of the RDN's first attribute.
    const ItemPtr item = itemOfName(mixed);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->commonName, "Ann");
    EXPECT_STREQ(item->organizationName, "Org");
    EXPECT_STREQ(item->countryName, "US");
    // Twenty RDNs: O "0" to O "9" alternating with OU "0" to OU "9".
    Bytes rdns;
    for (int i = 0; i < 20; ++i)
        rdns.insert(rdns.end(), {0x31, 0x0a, 0x30, 0x08, 0x06, 0x03, 0x55, 0x04, static_cast<unsigned char>(i % 2 ? 11 : 10),
                                 0x0c, 0x01, static_cast<unsigned char>('0' + i / 2)});
    // Each RDN takes 12 bytes, 240 for all twenty. That is above 127, so the length needs the long
    // form, 0x81 and one length byte.
    Bytes many = {0x30, static_cast<unsigned char>(0x81), static_cast<unsigned char>(rdns.size())};
    many.insert(many.end(), rdns.begin(), rdns.end());
    const ItemPtr longItem = itemOfName(many);
    ASSERT_NE(longItem, nullptr);
    // Each value stands in an RDN of its own, hence the commas, and the OU values in between do
    // not disturb the order.
    EXPECT_STREQ(longItem->organizationName, "0, 1, 2, 3, 4, 5, 6, 7, 8, 9");
    EXPECT_STREQ(longItem->organizationUnitName, "0, 1, 2, 3, 4, 5, 6, 7, 8, 9");
}

struct ParserCase {
    const char* name;
    const char* text;
    int result;
    // RDNs in list order, the attributes of each as "type=value" joined by "|".
    std::vector<std::string> rdns;
};

// Flattens the parser's list into strings that can be compared at once. An RDN without attributes
// gives an empty string, which is how the doubled comma shows up in the table.
std::vector<std::string> listed(RDNSeq* list)
{
    std::vector<std::string> rdns;
    for (; list != nullptr; list = list->next) {
        std::string text;
        for (RDN* a = list->rdn; a != nullptr; a = a->next)
            text += std::string(text.empty() ? "" : "|") + a->type + "=" + a->value;
        rdns.push_back(text);
    }
    return rdns;
}

// The expected lists run from the last RDN of the text to the first. Separators inside quotes
// belong to the value, and so do those at the very end of the text: "CN=Jo, C=US," keeps its last
// comma.
TEST(DNStrings, ParserTable)
{
    const ParserCase cases[] = {
        {"semicolon and plus", "CN=Jo+OU=Dev; C=US", 0, {"C=US", "CN=Jo|OU=Dev"}},
        {"quoted comma", "CN=\"Doe, John\", C=US", 0, {"C=US", "CN=Doe, John"}},
        {"quoted part kept, quotes go", "O= \" Acme \" ", 0, {"O= Acme "}},
        {"closing quote missing", "CN=\"Doe, John, C=US", 3, {}},
        {"closing quote missing before ;", "CN=\"Doe; John", 1, {}},
        {"no equals", "CN=Jo, Acme", 4, {}},
        {"empty", "", 0, {}},
        {"trailing comma stays in the value", "CN=Jo, C=US,", 0, {"C=US,", "CN=Jo"}},
        {"trailing plus stays in the value", "CN=Jo+", 0, {"CN=Jo+"}},
        {"doubled comma gives an empty RDN", "CN=Jo,,C=US", 0, {"C=US", "", "CN=Jo"}},
        {"trailing semicolon kept", "CN=Jo;", 0, {"CN=Jo;"}},
        {"escapes", "CN=a\\\"b\\,c\\\\", 0, {"CN=a\"b,c\\"}},
        {"any type text", "1.2.3=x", 0, {"1.2.3=x"}},
    };
    for (const ParserCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // An address that cannot be a real list. After a failure it must still be there, which
        // shows that the parser sets the output only on success and leaves nothing to free.
        RDNSeq* list = reinterpret_cast<RDNSeq*>(1);
        EXPECT_EQ(ParseRDNSeq(&text[0], &list), c.result);
        if (c.result == 0) {
            EXPECT_EQ(listed(list), c.rdns);
        }
        if (c.result == 0) {
            FreeRDNSeqList(list);
        } else {
            EXPECT_EQ(list, reinterpret_cast<RDNSeq*>(1));
        }
    }
    RDNSeq* untouched = nullptr;
    // A null text is no error and gives 0, as the empty text does, whereas TrimBlank throws on
    // null.
    EXPECT_EQ(ParseRDNSeq(nullptr, &untouched), 0);
    EXPECT_THROW(TrimBlank(nullptr), TRVException);
    char spaces[] = "   ";
    EXPECT_STREQ(TrimBlank(spaces), "");
}

// One quoted value of 1 MiB full of ';': a parser that looked for the
// closing quote again at every ';' took 10 s for 160 KB and would take
// about seven minutes here, past the test's time limit.
TEST(DNStrings, ParsesAMebibyteOfQuotedSemicolonsInOnePass)
{
    std::string value;
    // 2^19 pairs of two characters make 2^20 characters, half of them semicolons.
    for (int i = 0; i < 1 << 19; ++i)
        value += "a;";
    std::string text = "CN=\"" + value + "\", C=US";
    RDNSeq* list = nullptr;
    ASSERT_EQ(ParseRDNSeq(&text[0], &list), 0);
    EXPECT_EQ(listed(list), (std::vector<std::string>{"C=US", "CN=" + value}));
    FreeRDNSeqList(list);
    // Without the closing quote the search runs to the end of the text in vain, the case where
    // repeating it at each semicolon would cost most.
    std::string unclosed = "CN=\"" + value;
    EXPECT_EQ(ParseRDNSeq(&unclosed[0], &list), RFC1485_UNBALANCED_QUOTE_SEMICOLON);
}

// The extractors take an encoded string apart by its own length bytes, so those have to be checked
// against the real size of the buffer. A null result stands for refusal.
TEST(DNStrings, ExtractorsCheckLengths)
{
    // printable is null where only the general extractor accepts the value: the '*' in "a*" is not
    // in the PrintableString character set.
    struct Case {
        const char* name;
        Bytes der;
        const char* printable;
        const char* value;
    };
    // The length 0xffffffff is there because adding the header size to it would wrap around in 32
    // bits and could pass a careless check. Empty contents give null, not an empty string, and a
    // NUL inside is refused because a C string would end there.
    const Case cases[] = {
        {"printable", {0x13, 0x04, 'J', 'o', ' ', '?'}, "Jo ?", "Jo ?"},
        {"not printable", {0x0c, 0x02, 'a', '*'}, nullptr, "a*"},
        {"NUL inside", {0x0c, 0x02, 'a', 0}, nullptr, nullptr},
        {"long form length", {0x13, 0x81, 0x02, 'o', 'k'}, "ok", "ok"},
        {"length past the end", {0x13, 0x05, 'a', 'b'}, nullptr, nullptr},
        {"long length past the end", {0x13, 0x84, 0xff, 0xff, 0xff, 0xff, 'a'}, nullptr, nullptr},
        {"length bytes cut short", {0x13, 0x82, 0x01}, nullptr, nullptr},
        {"no contents", {0x13, 0x00}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRVBuffer der(unsigned(c.der.size()), c.der.data());
        for (auto [out, want] : {std::pair{KMCMS_ExtractPrintableString(der), c.printable},
                                 std::pair{KMCMS_ExtractValueString(der), c.value}}) {
            // Whether there is a result at all is compared first, as the text can be compared only
            // when both sides have one.
            EXPECT_EQ(out == nullptr, want == nullptr);
            if (out != nullptr && want != nullptr) {
                EXPECT_STREQ(out, want);
            }
            TRVKM_Free(out);
        }
    }
    asn_bmpString bmp;
    kmtest::decode({0x1e, 0x04, 0x00, 0xe9, 0x00, 'a'}, bmp);
    char* utf8 = KMCMS_ExtractBMPString(bmp);
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // the letter a is one.
    EXPECT_STREQ(utf8, "\xc3\xa9" "a");
    TRVKM_Free(utf8);
    char* joined = nullptr;
    char one[] = "one", two[] = "two";
    // Starts from a null pointer and takes its address, as the string may move when it grows.
    // Later texts are set off by a newline.
    KMCMS_AppendString(&joined, one);
    KMCMS_AppendString(&joined, two);
    EXPECT_STREQ(joined, "one\ntwo");
    TRVKM_Free(joined);
    char bytes[] = {'A', '\x80', '\xff', 'z'};
    // Converting there and back must restore every byte, also 0x80 and 0xFF, which lie outside
    // ASCII.
    TRVKM_A2E(bytes, 4);
    TRVKM_E2A(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("A\x80\xffz", 4));
}

}  // namespace
