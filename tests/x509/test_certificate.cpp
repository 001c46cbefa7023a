// Certificates made by openssl (tests/data/x509): every field reads back the
// value openssl printed, and writing gives the same bytes.
#include "asn_bitstring.h"
#include "asn_boolean.h"
#include "asn_sequence_of.h"
#include "displaytext.h"
#include "generalname.h"
#include "trvasnoid.h"
#include "x509_certificate.h"
#include "x509test.h"

#include <ctime>
#include <sstream>

namespace {

using namespace x509test;

// Each name is a file stem: the tests open its .der, .pem and .txt under x509/ and look up its
// keys in expected.txt, so a new entry needs all of these.
const char* const kCertificates[] = {"ca", "v3", "v1", "md5", "sha1"};

const std::multimap<std::string, std::string>& expected()
{
    // The function-local static parses the file on the first call, and later calls from any test
    // share that map.
    static const auto values = fixture::readKeyValues(fixture::path("x509/expected.txt"));
    return values;
}

// A missing key gives a marker text rather than an exception, so the comparison in the test fails
// and shows which key was absent.
std::string value(const std::string& key)
{
    auto it = expected().find(key);
    return it == expected().end() ? "<missing " + key + ">" : it->second;
}

// "2024-06-01 12:00:00Z" as seconds since 1970.
long isoSeconds(const std::string& text)
{
    // Zeroed because strptime fills just the fields its format names. The format stops before the
    // final Z; timegm supplies the UTC reading, so "1970-01-02 00:00:00Z" gives 86400.
    struct tm t = {};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &t);
    return static_cast<long>(timegm(&t));
}

long seconds(const WexoTime& t)
{
    long s = -1;
    EXPECT_EQ(t.get_value(s), 0);
    return s;
}

// Turns the algorithm names used in expected.txt into dotted OIDs. The lookup is by at(), which
// throws for an unlisted name, so a fixture signed another way needs an entry here first.
const std::map<std::string, std::string> kSignatureOIDs = {
    {"sha256WithRSAEncryption", "1.2.840.113549.1.1.11"},
    {"sha1WithRSAEncryption", "1.2.840.113549.1.1.5"},
    {"md5WithRSAEncryption", "1.2.840.113549.1.1.4"},
};

// Loads one certificate per parameter and keeps both its bytes and its decoded form, so tests can
// compare the object with its source.
class Fixture : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        name = GetParam();
        der = fixture::readBytes(fixture::path("x509/" + name + ".der"));
        cert = decodeWhole<x509_certificate>(der, name);
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests below
        // dereference cert without checking it.
        ASSERT_NE(cert, nullptr);
    }
    // For the parameter "v3", key("serial") gives "v3.serial", the form of the keys in
    // expected.txt.
    std::string key(const char* field) const { return name + "." + field; }

    std::string name;
    // Within the fixture's tests this member hides the helper function der() that the
    // CertificateParts tests call with hex text.
    Bytes der;
    std::unique_ptr<x509_certificate> cert;
};

TEST_P(Fixture, WritesTheSameBytes)
{
    EXPECT_EQ(fixture::toHex(encode(*cert)), fixture::toHex(der));
    // The PEM copy holds the same certificate.
    auto pem = fixture::readPem(fixture::path("x509/" + name + ".pem"), "CERTIFICATE");
    ASSERT_EQ(pem.size(), 1u);
    EXPECT_EQ(pem[0], der);
}

TEST_P(Fixture, FieldsReadBackWhatOpensslPrinted)
{
    const TBSCertificate& tbs = cert->tbsCertificate;
    // Starts at a number no certificate version uses, so an output left untouched cannot pass for
    // a real value.
    unsigned char version = 9;
    ASSERT_EQ(tbs.version.get_value(version), 0);
    // The encoded version counts from zero while openssl prints it from one: a stored 2 is
    // compared with "3".
    EXPECT_EQ(std::to_string(version + 1), value(key("version")));
    EXPECT_EQ(serialHex(tbs.serialNumber), value(key("serial")));
    EXPECT_EQ(seconds(tbs.validity.notBefore), isoSeconds(value(key("notBefore"))));
    EXPECT_EQ(seconds(tbs.validity.notAfter), isoSeconds(value(key("notAfter"))));
    EXPECT_EQ(rfc2253(tbs.subject), opensslName(value(key("subject"))));
    EXPECT_EQ(rfc2253(tbs.issuer), opensslName(value(key("issuer"))));
    const std::string sigalg = kSignatureOIDs.at(value(key("sigalg")));
    // A certificate names its signature algorithm twice, outside and inside the signed part, and
    // the two must agree; both are checked against the same OID.
    EXPECT_EQ(dotted(cert->signatureAlgorithm.algorithm), sigalg);
    EXPECT_EQ(dotted(tbs.signature.algorithm), sigalg);
    EXPECT_EQ(dotted(tbs.subjectPublicKeyInfo.algorithm.algorithm), "1.2.840.113549.1.1.1");

    // Also evaluated for certificates without extensions, where the list must count zero children;
    // the is_present check after the loop ties presence to that count.
    const x509_Extensions& list = tbs.extensions.value();
    int critical = 0;
    for (int i = 0; i < list.get_child_count(); ++i) {
        int flag = 0;
        ASSERT_EQ(static_cast<const x509_Extension*>(list.get_child(i))->critical.get_value(flag), 0);
        critical += flag != 0;
    }
    EXPECT_EQ(std::to_string(list.get_child_count()), value(key("extensions")));
    EXPECT_EQ(std::to_string(critical), value(key("critical")));
    EXPECT_EQ(tbs.extensions.is_present(), list.get_child_count() > 0);

    if (const x509_Extension* ski = findExtension(tbs, "2.5.29.14")) {
        Bytes id = extensionValue(*ski);  // OCTET STRING { key identifier }
        // 22 bytes are the OCTET STRING header 04 14 plus a 20-byte identifier; the comparison
        // below skips those two header bytes.
        ASSERT_EQ(id.size(), 22u);
        EXPECT_EQ(fixture::toHex(Bytes(id.begin() + 2, id.end())),
                  fixture::toHex(fixture::fromHex(value(key("ski")))));
    }
}

// Each extension heading of openssl's -text printout with the line after
// it: "X509v3 Key Usage: critical" -> {"X509v3 Key Usage", critical, "..."}.
struct PrintedExtension {
    std::string heading;
    bool critical;
    std::string firstLine;
};

std::string trimmed(const std::string& s)
{
    // Strips spaces but not tabs. For "  a b " from is 2 and to is 4, giving the 3 characters "a
    // b"; a blank string has no such positions and returns "" before substr is evaluated.
    const size_t from = s.find_first_not_of(' ');
    const size_t to = s.find_last_not_of(' ');
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

std::vector<PrintedExtension> printedExtensions(const std::string& certificate)
{
    std::vector<PrintedExtension> out;
    std::istringstream text(fixture::readText(fixture::path("x509/" + certificate + ".txt")));
    // Lines before the extensions heading are ignored. After it, indentation decides: 12 spaces
    // start an extension, a longer line fills the newest entry's empty firstLine, and exactly 4
    // spaces end the section.
    bool inside = false;
    for (std::string line; std::getline(text, line);) {
        if (trimmed(line) == "X509v3 extensions:") {
            inside = true;
        } else if (inside && line.compare(0, 12, std::string(12, ' ')) == 0 && line[12] != ' ') {
            const std::string heading = trimmed(line);
            // Splits at the last colon: "X509v3 Key Usage: critical" leaves "critical" behind it,
            // while "X509v3 Basic Constraints:" leaves nothing and counts as not critical.
            const size_t colon = heading.rfind(':');
            out.push_back({heading.substr(0, colon), trimmed(heading.substr(colon + 1)) == "critical", ""});
        } else if (inside && !out.empty() && out.back().firstLine.empty() && line.size() > 16) {
            // Further value lines of the same extension are dropped, because firstLine is no
            // longer empty when they arrive.
            out.back().firstLine = trimmed(line);
        } else if (inside && line.compare(0, 4, "    ") == 0 && line[4] != ' ') {
            break;
        }
    }
    return out;
}

// Keys must match the printed headings exactly, including the one without the "X509v3" prefix. The
// order test fails on a heading that is not listed here.
const std::map<std::string, std::string> kExtensionOIDs = {
    {"X509v3 Basic Constraints", "2.5.29.19"},      {"X509v3 Key Usage", "2.5.29.15"},
    {"X509v3 Extended Key Usage", "2.5.29.37"},     {"X509v3 Subject Alternative Name", "2.5.29.17"},
    {"X509v3 Authority Key Identifier", "2.5.29.35"}, {"X509v3 Subject Key Identifier", "2.5.29.14"},
    {"X509v3 Certificate Policies", "2.5.29.32"},   {"X509v3 CRL Distribution Points", "2.5.29.31"},
    {"Authority Information Access", "1.3.6.1.5.5.7.1.1"},
};

// Key usage as openssl prints it, from the named bits (RFC 5280 4.2.1.3).
std::string printedKeyUsage(const Bytes& value)
{
    // The array index is the bit number, so the order must stay. For 03 02 01 06 bits 5 and 6 are
    // set, which prints "Certificate Sign, CRL Sign".
    static const char* const names[] = {"Digital Signature", "Non Repudiation", "Key Encipherment",
                                        "Data Encipherment", "Key Agreement",   "Certificate Sign",
                                        "CRL Sign",          "Encipher Only",   "Decipher Only"};
    asn_namedbits bits;
    EXPECT_EQ(decode(bits, value), 0);
    std::string out;
    for (unsigned long i = 0; i < 9; ++i) {
        int on = 0;
        // A bit counts as unset both when it reads as zero and when get_bit returns an error.
        if (bits.get_bit(i, on) == 0 && on)
            out += (out.empty() ? "" : ", ") + std::string(names[i]);
    }
    return out;
}

// Basic constraints as openssl prints them (RFC 5280 4.2.1.9).
std::string printedBasicConstraints(const Bytes& value)
{
    struct BasicConstraints : asn_sequence {
        asn_boolean cA;
        asn_integer pathLen;
        BasicConstraints()
        {
            // With cA defaulting to false and pathLen optional, an empty sequence 30 00 is
            // expected to decode and print "CA:FALSE". Members are registered in their encoded
            // order.
            cA.set_default_value(0);
            pathLen.set_optional(1);
            asn_register_members(*this, cA, pathLen);
        }
    } bc;
    EXPECT_EQ(decode(bc, value), 0);
    int ca = 0;
    EXPECT_EQ(bc.cA.get_value(ca), 0);
    std::string out = ca ? "CA:TRUE" : "CA:FALSE";
    long length = 0;
    // Presence is tested apart from the value because a path length of zero is meaningful: 30 06
    // 01 01 ff 02 01 00 prints "CA:TRUE, pathlen:0".
    if (bc.pathLen.is_present() && bc.pathLen.get_value(length) == 0)
        out += ", pathlen:" + std::to_string(length);
    return out;
}

// Extended key usage as openssl prints the purposes of the fixtures.
std::string printedExtendedKeyUsage(const Bytes& value)
{
    static const std::map<std::string, std::string> names = {
        {"1.3.6.1.5.5.7.3.1", "TLS Web Server Authentication"},
        {"1.3.6.1.5.5.7.3.2", "TLS Web Client Authentication"},
        {"1.3.6.1.5.5.7.3.4", "E-mail Protection"},
        {"2.16.840.1.113730.4.1", "Netscape Server Gated Crypto"},
    };
    asn_sequence_of<asn_oid> purposes;
    EXPECT_EQ(decode(purposes, value), 0);
    std::string out;
    for (int i = 0; i < purposes.get_child_count(); ++i) {
        const std::string oid = dotted(*static_cast<const asn_oid*>(purposes.get_child(i)));
        // A purpose missing from the table is printed as its dotted OID, so a mismatch shows up in
        // the comparison instead of throwing.
        out += (i ? ", " : "") + (names.count(oid) ? names.at(oid) : oid);
    }
    return out;
}

TEST_P(Fixture, ExtensionsInOpensslsOrderWithTheirValues)
{
    const std::vector<PrintedExtension> printed = printedExtensions(name);
    const x509_Extensions& list = cert->tbsCertificate.extensions.value();
    // Fatal, because the loop pairs printed[i] with child i and relies on equal counts.
    ASSERT_EQ(static_cast<size_t>(list.get_child_count()), printed.size());
    for (size_t i = 0; i < printed.size(); ++i) {
        const PrintedExtension& p = printed[i];
        SCOPED_TRACE(p.heading);
        const auto* e = static_cast<const x509_Extension*>(list.get_child(static_cast<int>(i)));
        ASSERT_TRUE(kExtensionOIDs.count(p.heading));
        EXPECT_EQ(dotted(e->extnID), kExtensionOIDs.at(p.heading));
        int critical = 0;
        ASSERT_EQ(e->critical.get_value(critical), 0);
        EXPECT_EQ(critical != 0, p.critical);
        const Bytes v = extensionValue(*e);
        // Three kinds have their value compared with the printed line; the others are checked for
        // OID, order and critical flag.
        if (p.heading == "X509v3 Key Usage") {
            EXPECT_EQ(printedKeyUsage(v), p.firstLine);
        } else if (p.heading == "X509v3 Basic Constraints") {
            EXPECT_EQ(printedBasicConstraints(v), p.firstLine);
        } else if (p.heading == "X509v3 Extended Key Usage") {
            EXPECT_EQ(printedExtendedKeyUsage(v), p.firstLine);
        }
    }
}

// The last argument names each case after its certificate, as in
// OpensslMade/Fixture.WritesTheSameBytes/v3. gtest wants these names unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(OpensslMade, Fixture, ::testing::ValuesIn(kCertificates),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

std::unique_ptr<x509_certificate> loadFixture(const char* name)
{
    return decodeWhole<x509_certificate>(fixture::readBytes(fixture::path(std::string("x509/") + name + ".der")), name);
}

// The GeneralNames of the subject alternative name, printed as openssl does.
TEST(CertificateContents, SubjectAltNamesMatchOpenssl)
{
    auto cert = loadFixture("v3");
    ASSERT_NE(cert, nullptr);
    const x509_Extension* san = findExtension(cert->tbsCertificate, "2.5.29.17");
    ASSERT_NE(san, nullptr);
    asn_sequence_of<GeneralName> names;
    Bytes v = extensionValue(*san);
    ASSERT_EQ(decode(names, v), 0);
    EXPECT_EQ(fixture::toHex(encode(names)), fixture::toHex(v));

    std::string printed;
    for (int i = 0; i < names.get_child_count(); ++i) {
        auto* g = static_cast<const GeneralName*>(names.get_child(i));
        buffer_t text;
        // item starts as openssl's label and text receives the value, which is appended after the
        // switch. The IP address case builds its whole output in item and leaves text empty.
        std::string item;
        switch (g->selected()) {
        case GeneralName::RFC822_NAME: g->rfc822Name->get_value_IA5(text); item = "email:"; break;
        case GeneralName::DNS_NAME: g->dNSName->get_value_IA5(text); item = "DNS:"; break;
        case GeneralName::URI: g->uniformResourceIdentifier->get_value_IA5(text); item = "URI:"; break;
        case GeneralName::DIRECTORY_NAME: g->directoryName->get_value_UTF8(text); item = "DirName:"; break;
        case GeneralName::REGISTERED_ID: g->registeredID->display(text); item = "Registered ID:"; break;
        case GeneralName::IP_ADDRESS: {
            const unsigned char* b = nullptr;
            unsigned long n = 0;
            ASSERT_EQ(g->iPAddress->get_value(b, n), 0);
            item = "IP Address:";
            char part[8];
            // Four bytes print as dotted decimals; other lengths print as big-endian pairs in hex
            // without leading zeros or "::" shortening, so 20 01 gives "2001" and 00 01 gives "1".
            // The longest piece, ":FFFF", fits part with its terminator.
            for (unsigned long k = 0; k < n; k += (n == 4 ? 1 : 2)) {
                if (n == 4)
                    snprintf(part, sizeof part, "%s%u", k ? "." : "", b[k]);
                else
                    snprintf(part, sizeof part, "%s%X", k ? ":" : "", b[k] << 8 | b[k + 1]);
                item += part;
            }
            break;
        }
        default: FAIL() << "unexpected alternative " << g->selected();
        }
        item.append(reinterpret_cast<const char*>(text.data), text.length);
        printed += (i ? ", " : "") + item;
    }
    EXPECT_EQ(printed, value("v3.san"));
}

// The user notice of RFC 5280, with the toolkit's DisplayText.
struct NoticeReference : asn_sequence {
    DisplayText organization;
    asn_sequence_of<asn_integer> noticeNumbers;
    explicit NoticeReference(security_t s = ASN_ORDINARY) : asn_sequence(s) { asn_register_members(*this, organization, noticeNumbers); }
};
struct UserNotice : asn_sequence {
    NoticeReference noticeRef;
    DisplayText explicitText;
    explicit UserNotice(security_t s = ASN_ORDINARY) : asn_sequence(s)
    {
        // Optional, so a notice may start directly with its explicit text.
        noticeRef.set_optional(1);
        asn_register_members(*this, noticeRef, explicitText);
    }
};

std::string textOf(const DisplayText& t)
{
    buffer_t out;
    EXPECT_EQ(t.get_value_visible(out), 0);
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

TEST(CertificateContents, UserNoticeTextsAreDisplayTexts)
{
    auto cert = loadFixture("v3");
    ASSERT_NE(cert, nullptr);
    const x509_Extension* policies = findExtension(cert->tbsCertificate, "2.5.29.32");
    ASSERT_NE(policies, nullptr);
    std::vector<Bytes> notices = userNotices(extensionValue(*policies));
    // A notice in VisibleStrings and one in a UTF8String (the CPS pointer
    // is the first qualifier).
    ASSERT_EQ(notices.size(), 2u);
    asn_sequence_of<PolicyInformation> list;
    ASSERT_EQ(decode(list, extensionValue(*policies)), 0);
    ASSERT_EQ(list.get_child_count(), 1);
    auto* policy = static_cast<PolicyInformation*>(list.get_child(0));
    EXPECT_EQ(dotted(policy->policyIdentifier), "1.3.6.1.4.1.55555.1.1");
    // Three qualifiers: the CPS pointer and the two notices counted above.
    EXPECT_EQ(policy->policyQualifiers.get_child_count(), 3);

    UserNotice visible;
    ASSERT_EQ(decode(visible, notices[0]), 0);
    EXPECT_EQ(textOf(visible.explicitText), "Test notice for the fixtures");
    // 26 is the universal tag number of VisibleString.
    EXPECT_EQ(visible.explicitText.get_codeset(), 26u);
    EXPECT_EQ(textOf(visible.noticeRef.organization), "Example Policy Office");
    EXPECT_EQ(visible.noticeRef.noticeNumbers.get_child_count(), 2);
    EXPECT_EQ(fixture::toHex(encode(visible)), fixture::toHex(notices[0]));

    // A UTF8String explicit text is outside what DisplayText takes.
    UserNotice utf8;
    EXPECT_EQ(decode(utf8, notices[1]), ASN_WRONG_TYPE);
}

TEST(CertificateVersion, ReadSetAndWritten)
{
    auto v3 = loadFixture("v3");
    auto v1 = loadFixture("v1");
    ASSERT_TRUE(v3 && v1);
    unsigned char version = 9;
    ASSERT_EQ(v1->tbsCertificate.version.get_value(version), 0);
    EXPECT_EQ(version, 0);

    // TBSCertificate of v3 starts with A0 03 02 01 02.
    Bytes tbs = encode(v3->tbsCertificate);
    // Skips the four-byte header 30 82 and two length bytes, which holds while the content is
    // between 256 and 65535 bytes long.
    EXPECT_EQ(fixture::toHex(Bytes(tbs.begin() + 4, tbs.begin() + 9)), "a003020102");

    Version& v = v3->tbsCertificate.version;
    EXPECT_EQ(v.set_value(3), ASN_INVALID_VALUE);
    ASSERT_EQ(v.get_value(version), 0);
    EXPECT_EQ(version, 2) << "a refused value changes nothing";
    ASSERT_EQ(v.set_value(0), 0);
    tbs = encode(v3->tbsCertificate);
    // Zero is the DEFAULT, so the whole A0 wrapper disappears and the INTEGER tag of the serial
    // number follows the header.
    EXPECT_EQ(tbs[4], 0x02) << "version 1 is not written: the serial comes first";
}

TEST(CertificateVersion, OptionalPartsAppearWhenSet)
{
    auto v1 = loadFixture("v1");
    ASSERT_NE(v1, nullptr);
    TBSCertificate& tbs = v1->tbsCertificate;
    std::string before = fixture::toHex(encode(tbs));
    EXPECT_FALSE(tbs.extensions.is_present());

    const unsigned char ids[] = {0xAB, 0xCD};
    // The second argument counts bits, not bytes: 16 bits encode as 81 03 00 ab cd, while 12 bits
    // give 82 03 04 ab c0, with four unused bits cleared.
    ASSERT_EQ(tbs.issuerUniqueID->set_value(ids, 16), 0);
    ASSERT_EQ(tbs.subjectUniqueID->set_value(ids, 12), 0);
    x509_Extension* e = tbs.extensions->add_element();
    const unsigned long bc[] = {2, 5, 29, 19};
    const unsigned char empty[] = {0x30, 0x00};
    ASSERT_EQ(e->extnID.set_value(bc, 4), 0);
    ASSERT_EQ(e->critical.set_value(1), 0);
    ASSERT_EQ(e->extnValue.set_value(empty, 2), 0);
    std::string after = fixture::toHex(encode(tbs));
    const std::string added = "810300abcd" "820304abc0" "a310300e300c0603551d130101ff04023000";
    // Guards the unsigned subtraction below, which would wrap if the encoding were shorter than
    // the expected tail.
    ASSERT_GT(after.size(), added.size());
    // The new parts are the last members of the TBSCertificate, so they can be compared as a tail;
    // the length in the header at the front changes as well.
    EXPECT_EQ(after.substr(after.size() - added.size()), added);

    x509_certificate back;
    Bytes changed = encode(*v1);
    ASSERT_EQ(decode(back, changed), 0);
    EXPECT_EQ(encode(back), changed);
    const unsigned char* bits = nullptr;
    unsigned long count = 0;
    ASSERT_EQ(back.tbsCertificate.subjectUniqueID->get_value(bits, count), 0);
    // The bit count survives the round trip through the unused-bits byte: 2 * 8 - 4 = 12.
    EXPECT_EQ(count, 12u);
}

TEST(CertificateParts, AlgorithmParametersKeptAsRead)
{
    // Parameters of NULL (05 00) and absent parameters are different encodings, 13 against 11
    // content bytes, and each must be written back as it was read.
    AlgorithmIdentifier withNull, without;
    ASSERT_EQ(decode(withNull, der("300d06092a864886f70d01010b0500")), 0);
    EXPECT_EQ(hexOf(withNull), "300d06092a864886f70d01010b0500");
    ASSERT_EQ(decode(without, der("300b06092a864886f70d01010b")), 0);
    EXPECT_FALSE(without.parameters.is_present());
    EXPECT_EQ(hexOf(without), "300b06092a864886f70d01010b");
}

TEST(CertificateParts, DatesFrom2050AreGeneralizedTime)
{
    struct tm t = {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 31 December; the zeroed struct
    // supplies midnight.
    t.tm_year = 2049 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    Validity validity;
    ASSERT_EQ(validity.notBefore.set_value(t), 0);
    t.tm_year = 2050 - 1900;
    ASSERT_EQ(validity.notAfter.set_value(t), 0);
    // UTCTime (17) has a two-digit year that reaches 2049, so 2050 needs GeneralizedTime (18) with
    // four digits. The contents are 15 + 17 = 32 bytes, hence 30 20.
    EXPECT_EQ(hexOf(validity), "3020170d3439313233313030303030305a" "180f32303530313233313030303030305a");
}

TEST(CertificateParts, CriticalFalseWrittenOutStaysUntilSet)
{
    x509_Extension e;
    ASSERT_EQ(decode(e, der("300c0603551d13010100040230" "00")), 0);
    // Starts at 1 so that the check for 0 proves get_value wrote the result.
    int critical = 1;
    ASSERT_EQ(e.critical.get_value(critical), 0);
    EXPECT_EQ(critical, 0);
    EXPECT_EQ(hexOf(e), "300c0603551d1301010004023000");
    ASSERT_EQ(e.critical.set_value(0), 0);   // a value set equal to the DEFAULT is left out
    // Dropping 01 01 00 shortens the content by three bytes, from 0c to 09.
    EXPECT_EQ(hexOf(e), "30090603551d1304023000");
}

TEST(CertificateParts, TruncatedCertificateIsRefusedAndAbsent)
{
    Bytes der = fixture::readBytes(fixture::path("x509/v3.der"));
    // The cuts leave just the outer tag, a part ending inside the structure, and everything but
    // the last byte. A new object per round keeps an earlier attempt from affecting the presence
    // check.
    for (size_t cut : {size_t(1), size_t(100), der.size() - 1}) {
        x509_certificate cert;
        Bytes part(der.begin(), der.begin() + static_cast<long>(cut));
        EXPECT_NE(decode(cert, part), 0) << cut;
        EXPECT_FALSE(cert.is_present()) << cut;
    }
}

}  // namespace
