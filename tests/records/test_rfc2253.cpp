// RFC 2253 strings of names against openssl's -nameopt RFC2253, escaping
// of special characters, and parsing back with setRFC2253Name.
#include "trvasnutility.h"

#include "recordtest.h"
#include "asn_x500attr.h"
#include "asn_x500name.h"
#include "fixturefile.h"
#include "issuerandserialnumber.h"
#include "trvasnexception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace recordtest;

// Certificate ::= SEQUENCE { tbs SEQUENCE { [0] version?, serial, algorithm,
// issuer, validity, subject, ... }, ... }
Bytes subjectOf(const Bytes& certificate)
{
    std::vector<Bytes> tbs = elementsOf(elementsOf(certificate).at(0));
    const size_t first = tbs.at(0).at(0) == 0xA0 ? 1 : 0;
    return tbs.at(first + 4);
}

std::string opensslSubject(const std::string& file)
{
    std::string text = fixture::readText(fixture::path(file));
    text.erase(0, text.find('=') + 1);
    text.erase(text.find_last_not_of("\n") + 1);
    return text;
}

std::string rfc2253(const std::string& text, TRVASNStrRepType type = STR_REP_UTF8, int order = 0)
{
    asn_x500name name;
    TRVASNUtility::setRFC2253Name(
        name, r_buffer_t(reinterpret_cast<const unsigned char*>(text.data()), text.size()), type, order);
    return TRVASNUtility::getRFC2253String(name, order).c_str();
}

struct OpensslCase {
    const char* der;
    const char* text;
};

class AgainstOpenssl : public ::testing::TestWithParam<OpensslCase> {};

TEST_P(AgainstOpenssl, SubjectEqualsOpensslRFC2253)
{
    asn_x500name subject;
    decode(subjectOf(fixture::readBytes(fixture::path(GetParam().der))), subject);
    const std::string expected = opensslSubject(GetParam().text);
    EXPECT_EQ(TRVASNUtility::getRFC2253String(subject, 0).c_str(), expected);

    // The text reads back into the same name.
    asn_x500name back;
    TRVASNUtility::setRFC2253CName(back, expected.c_str(), 0);
    EXPECT_EQ(TRVASNUtility::getRFC2253String(back, 0).c_str(), expected);
    EXPECT_TRUE(back == subject);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, AgainstOpenssl,
    ::testing::Values(OpensslCase{"x509/ca.der", "x509/ca.rfc2253"},
                      OpensslCase{"x509/md5.der", "x509/md5.rfc2253"},
                      OpensslCase{"x509/sha1.der", "x509/sha1.rfc2253"},
                      OpensslCase{"x509/v1.der", "x509/v1.rfc2253"},
                      OpensslCase{"records/escapes.der", "records/escapes.rfc2253"}),
    [](const ::testing::TestParamInfo<OpensslCase>& info) { return fixture::testName(info.param.der); });

TEST(RFC2253String, NonAsciiBytesAreHexEscaped)
{
    // openssl writes the same escapes in upper case, and the e-mail
    // attribute under its own name; the toolkit's table calls it MAIL.
    asn_x500name subject;
    decode(subjectOf(fixture::readBytes(fixture::path("x509/v3.der"))), subject);
    std::string expected = opensslSubject("x509/v3.rfc2253");
    for (size_t at = expected.find("emailAddress="); at != std::string::npos; at = expected.find("emailAddress=", at))
        expected.replace(at, std::strlen("emailAddress"), "MAIL");
    std::string lowered;
    for (size_t i = 0; i < expected.size(); ++i) {
        lowered += expected[i];
        if (expected[i] == '\\' && i + 2 < expected.size() && std::isxdigit(expected[i + 1]) &&
            std::isxdigit(expected[i + 2])) {
            lowered += char(std::tolower(expected[i + 1]));
            lowered += char(std::tolower(expected[i + 2]));
            i += 2;
        }
    }
    ASSERT_NE(lowered.find("\\c3\\bc"), std::string::npos) << lowered;
    expected = lowered;
    EXPECT_EQ(TRVASNUtility::getRFC2253String(subject, 0).c_str(), expected);
}

TEST(RFC2253String, EscapesAndOrder)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"CN=\xC3\xA9", "CN=\\c3\\a9"},
        {"CN=e", "CN=e"},
        {"CN=\\c3\\a9", "CN=\\c3\\a9"},              // hex pairs read as bytes
        {"CN=a\\2cb", "CN=a\\,b"},
        {"CN=\"Smith, Jo\"", "CN=Smith\\, Jo"},       // quoted value
        {"CN=Jo , O = Acme ,C=US", "CN=Jo,O=Acme,C=US"},  // spaces around
        {"CN=\\ x\\ ", "CN=\\ x\\ "},
        {"CN=x\\#", "CN=x#"},                         // only a leading # is escaped
        {"CN=a\\\\,O=b", "CN=a\\\\,O=b"},             // value ending in a backslash
        {"CN=a\\00b", "CN=a\\00b"},
        {"CN=Jo+OU=Sales,O=Acme", "CN=Jo+OU=Sales,O=Acme"},
        {"2.5.4.3=Jo,1.2.3.4=x", "CN=Jo,1.2.3.4=#0C0178"},  // a dotted type: # and the DER
        {",CN=Jo", "CN=Jo"},
        {"CN=Jo,", "CN=Jo"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rfc2253(c.in), c.out) << c.in;
}

TEST(RFC2253String, OrderArgumentReversesTheRDNs)
{
    asn_x500name name;
    const std::string text = "CN=Jo,O=Acme,C=US";
    const r_buffer_t view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    TRVASNUtility::setRFC2253Name(name, view, STR_REP_IA5, 0);
    // Order 0 puts the text's first RDN last in the SEQUENCE (C first).
    EXPECT_EQ(name.get_element(0)->get_element(0)->type.is_equal(attrOid_C.arcs, attrOid_C.count), 1);
    EXPECT_EQ(TRVASNUtility::getRFC2253String(name, 1), TRVString("C=US,O=Acme,CN=Jo"));
    TRVASNUtility::setRFC2253Name(name, view, STR_REP_IA5, 1);
    EXPECT_EQ(TRVASNUtility::getRFC2253String(name, 0), TRVString("C=US,O=Acme,CN=Jo"));
}

// The text is the same whatever separators the caller's name was given;
// parsing reads dotted types with the name's OID separator.
TEST(RFC2253String, CallersOidSeparatorIsNotWritten)
{
    // 30 { 31 { 30 { 06 03 2A 03 04 (1.2.3.4), 0C 03 "a=b" } } }
    const Bytes der = {0x30, 0x0e, 0x31, 0x0c, 0x30, 0x0a, 0x06, 0x03, 0x2a, 0x03, 0x04,
                       0x0c, 0x03, 'a', '=', 'b'};
    asn_x500name name;
    decode(der, name);
    ASSERT_EQ(name.set_oid_subident_separator(':'), 0);
    ASSERT_EQ(name.set_attr_value_separator('#'), 0);
    EXPECT_EQ(TRVASNUtility::getRFC2253String(name, 0), TRVString("1.2.3.4=#0C03613D62"));
    EXPECT_EQ(name.oid_subident_separator, ':');

    asn_x500name colon;
    ASSERT_EQ(colon.set_oid_subident_separator(':'), 0);
    TRVASNUtility::setRFC2253CName(colon, "2:5:4:3=Jo", 0);
    EXPECT_EQ(TRVASNUtility::getRFC2253String(colon, 0), TRVString("CN=Jo"));
}

TEST(RFC2253Name, SpecialValuesSurviveTheRoundTrip)
{
    const char* values[] = {",", "+", "\"", "\\", "<", ">", ";", "#x", " x", "x ", "a\\", "\"q\"",
                            "a,b+c\"d\\e<f>g;h=i", "x\\,y"};
    for (const char* value : values) {
        asn_x500name built;
        TRVASNUtility::setRFC2253CName(built, "CN=placeholder", 0);
        asn_AVA* ava = built.get_element(0)->get_element(0);
        r_buffer_t raw(reinterpret_cast<const unsigned char*>(value), strlen(value));
        ASSERT_EQ(ava->value.set_value_UTF8(raw), 0);
        const TRVString escaped = TRVASNUtility::getRFC2253String(built, 0);
        // Read back in UTF-8, the form that keeps the UTF8String.
        asn_x500name back;
        TRVASNUtility::setRFC2253Name(
            back, r_buffer_t(reinterpret_cast<const unsigned char*>(escaped.data()), escaped.size()),
            STR_REP_UTF8, 0);
        EXPECT_EQ(derOf(back), derOf(built)) << value << " written as " << escaped;
    }
}

TEST(RFC2253Name, CodeSetsFollowTheRepresentation)
{
    struct Case {
        TRVASNStrRepType type;
        Bytes text;
        unsigned char tag;
    };
    const Case cases[] = {
        {STR_REP_LOCAL, Bytes{'C', 'N', '=', 'J', 'o'}, 0x13},
        {STR_REP_IA5, Bytes{'C', 'N', '=', 'a', '&', 'b'}, 0x14},
        {STR_REP_UTF8, Bytes{'C', 'N', '=', 'J', 'o'}, 0x0C},
        {STR_REP_BMP, Bytes{0, 'C', 0, 'N', 0, '=', 0, 'J', 0, 'o'}, 0x1E},
        {STR_REP_UNIVERSAL, Bytes{0, 0, 0, 'C', 0, 0, 0, 'N', 0, 0, 0, '=', 0, 0, 0, 'J', 0, 0, 0, 'o'}, 0x1C},
    };
    for (const Case& c : cases) {
        asn_x500name name;
        TRVASNUtility::setRFC2253Name(name, r_buffer_t(c.text.data(), c.text.size()), c.type, 0);
        const Bytes der = derOf(name);
        // 30 { 31 { 30 { 06 03 55 04 03, <tag> ... } } }
        ASSERT_GT(der.size(), 11u);
        EXPECT_EQ(der[11], c.tag) << int(c.type);
        EXPECT_EQ(TRVASNUtility::getRFC2253String(name, 0),
                  TRVString(c.type == STR_REP_IA5 ? "CN=a&b" : "CN=Jo"));
    }
}

TEST(RFC2253Name, LocalTextReplacesWhatHasNoIA5Form)
{
    EXPECT_EQ(rfc2253("CN=\xC3\xA9", STR_REP_LOCAL), "CN=??");
}

TEST(RFC2253Name, Failures)
{
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"CN", ASN_X500_NO_AVA_SEP},
        {"CN=Jo,,O=x", ASN_X500_NO_AVA_SEP},
        {"CN=#", ASN_INVALID_VALUE},
        {"CN=#0C0", ASN_INVALID_VALUE},
        {"CN=#0G", ASN_INVALID_VALUE},
        {"CN=#0C02 4A6F", ASN_INVALID_VALUE},
        {"CN=#0C034A6F", ASN_NO_MORE_DATA},          // the DER is cut short
        {"CN=#0C014A6F", ASN_UNCONSUMED_DATA},       // bytes after the element
        {"CN=x\\", ASN_VALUE_OVERFLOW},
        {"cn=Jo", ASN_X500_OID_SYNTAX_ERROR},
        {"CN=\"open", ASN_INVALID_VALUE},
        {"CN=\"a\"b", ASN_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        asn_x500name name;
        TRVASNUtility::setRFC2253CName(name, "CN=before", 0);
        EXPECT_EQ(raised([&] { TRVASNUtility::setRFC2253CName(name, c.text, 0); }).code, c.code) << c.text;
        EXPECT_EQ(name.get_child_count(), 0) << c.text;
    }
    asn_x500name name;
    const r_buffer_t empty;
    EXPECT_EQ(raised([&] {
                  TRVASNUtility::setRFC2253Name(name, empty, static_cast<TRVASNStrRepType>(5), 0);
              }).code,
              TRV_ERR_INVALID_ARGUMENT);
    asn_x500name absent;
    absent.invalidate_value(ASN_INVALIDATE_SELF);
    EXPECT_EQ(raised([&] { TRVASNUtility::getRFC2253String(absent, 0); }).code, ASN_VALUE_NOT_SET);
}

// A subject whose values are no DirectoryString (make-faithful.sh): each
// is kept as read, the name re-encodes to its bytes, and the text shows
// such values, and those of a dotted type, as # and the hex of their DER.
TEST(RFC2253String, OpaqueValuesAreKeptAndShownAsHex)
{
    const Bytes der = subjectOf(fixture::readBytes(fixture::path("x509/faithful-subject.der")));
    asn_x500name subject;
    decode(der, subject);
    EXPECT_EQ(derOf(subject), der);
    const bool opaque[] = {false, true, true, true, false};   // in SEQUENCE order
    ASSERT_EQ(subject.get_child_count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(subject.get_element(i)->get_element(0)->value.is_opaque(), opaque[i]) << i;

    const std::string text = TRVASNUtility::getRFC2253String(subject, 0).c_str();
    EXPECT_EQ(text, "1.2.3.4=#0C06646F74746564,O=#330B040245780405616D706C65,2.5.4.45=#0303005AA5,"
                    "2.5.4.5=#120730303432203137,CN=faithful subject");
    // openssl dumps the values it has no string for in the same form.
    const std::string theirs = opensslSubject("x509/faithful-subject.rfc2253");
    int seen = 0;
    for (size_t at = theirs.find("=#"); at != std::string::npos; at = theirs.find("=#", at + 1), ++seen) {
        const size_t end = theirs.find_first_not_of("0123456789ABCDEF", at + 2);
        const std::string dumped = theirs.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        EXPECT_NE(text.find(dumped), std::string::npos) << dumped;
    }
    EXPECT_EQ(seen, 2) << theirs;

    asn_x500name back;
    TRVASNUtility::setRFC2253CName(back, text.c_str(), 0);
    EXPECT_EQ(derOf(back), der);
    EXPECT_TRUE(back == subject);
}

// Opaque values compare by their DER: the same bytes are equal, a changed
// bit or another string type with the same characters is not.  Any element
// can be a value, but not an end-of-contents marker.
TEST(RFC2253String, OpaqueValuesCompareBytewise)
{
    auto name = [](const Bytes& value) {
        Bytes ava = {0x06, 0x03, 0x55, 0x04, 0x05};
        ava.insert(ava.end(), value.begin(), value.end());
        ava.insert(ava.begin(), {0x30, static_cast<unsigned char>(ava.size())});
        ava.insert(ava.begin(), {0x31, static_cast<unsigned char>(ava.size())});
        ava.insert(ava.begin(), {0x30, static_cast<unsigned char>(ava.size())});
        auto decoded = std::make_unique<asn_x500name>();
        decode(ava, *decoded);
        return decoded;
    };
    const Bytes numeric = {0x12, 0x02, '4', '2'};
    EXPECT_TRUE(*name(numeric) == *name(numeric));
    EXPECT_FALSE(*name(numeric) == *name({0x12, 0x02, '4', '3'}));
    EXPECT_FALSE(*name(numeric) == *name({0x13, 0x02, '4', '2'}));
    EXPECT_FALSE(*name({0x03, 0x02, 0x00, 0xA5}) == *name({0x03, 0x02, 0x00, 0xA4}));
    // An end-of-contents marker is no value.
    EXPECT_EQ(raised([&] { name({0x00, 0x00}); }).code, ASN_WRONG_TYPE);
}

// Values whose text is not written as a string, and the empty value: each
// row is one AVA, its RFC 2253 text, and whether the text reads back to the
// same DER.
TEST(RFC2253String, HexFormAndEmptyValues)
{
    struct Case {
        const char* type;    // OID contents
        const char* value;   // the value's DER
        const char* text;
        bool readsBack;
    };
    const Case cases[] = {
        {"55 04 03", "14 02 C2 65", "CN=\\c3\\a9", false},      // T61 e with acute: converts
        {"55 04 03", "14 01 E9", "CN=\\c3\\98", false},         // T61 E9 is U+00D8
        {"55 04 03", "14 03 41 FF 42", "CN=#140341FF42", true},  // FF has no character
        {"55 04 03", "14 02 C2 C3", "CN=#1402C2C3", true},       // two diacritics
        {"55 04 03", "13 00", "CN=", true},
        {"2A 03 04", "13 01 78", "1.2.3.4=#130178", true},
        {"00", "13 01 78", "0.0=#130178", true},                 // a two-arc type
    };
    for (const Case& c : cases) {
        Bytes ava = fixture::fromHex(std::string("06") + c.type);
        ava.insert(ava.begin() + 1, static_cast<unsigned char>(ava.size() - 1));
        const Bytes value = fixture::fromHex(c.value);
        ava.insert(ava.end(), value.begin(), value.end());
        ava.insert(ava.begin(), {0x30, static_cast<unsigned char>(ava.size())});
        ava.insert(ava.begin(), {0x31, static_cast<unsigned char>(ava.size())});
        ava.insert(ava.begin(), {0x30, static_cast<unsigned char>(ava.size())});
        asn_x500name name;
        decode(ava, name);
        EXPECT_EQ(derOf(name), ava) << c.text;
        EXPECT_EQ(TRVASNUtility::getRFC2253String(name, 0).c_str(), std::string(c.text));
        if (!c.readsBack)
            continue;
        asn_x500name back;
        TRVASNUtility::setRFC2253CName(back, c.text, 0);
        EXPECT_EQ(fixture::toHex(derOf(back)), fixture::toHex(ava)) << c.text;
    }
}

TEST(IssuerAndSerialNumber, FilledFromTheCertificate)
{
    const Bytes cert = fixture::readBytes(fixture::path("x509/v3.der"));
    std::vector<Bytes> tbs = elementsOf(elementsOf(cert).at(0));
    asn_x500name issuer;
    decode(tbs.at(3), issuer);
    asn_integer serial;
    TRVASNUtility::setDEREncoding(r_buffer_t(tbs.at(1).data(), tbs.at(1).size()), serial);

    IssuerAndSerialNumber result;
    TRVASNUtility::getIssuerAndSerialNumber(issuer, serial, result);
    EXPECT_STREQ(result.get_type_name(), "SEQUENCE");
    EXPECT_EQ(derOf(result.issuer), tbs.at(3));
    EXPECT_EQ(derOf(result.serialNumber), tbs.at(1));
}

}  // namespace
