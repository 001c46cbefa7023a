// What applications read of a certificate: the certificate data array, the
// user-context name record and the peer details of a legacy session, each
// built from certificates the openssl command wrote and checked against
// what openssl x509 shows of them.
#include "asn_buffer.h"
#include "asn_x500name.h"
#include "opensslcerts.h"
#include "sslcertinfo.h"
#include "sslcmscertinfo.h"
#include "sslcmsdnparts.h"
#include "sslerr.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "vslsessioninfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

ssltest::OpenSSLCerts& certs()
{
    static ssltest::OpenSSLCerts made;
    return made;
}

// An array that cms_getNewCertData handed out, freed with the test.
class CertData {
public:
    explicit CertData(const Bytes& der)
        : code(cms_getNewCertData(der.data(), static_cast<unsigned>(der.size()), &elements, &count))
    {
    }
    ~CertData() { cms_freeNewCertData(elements, count); }
    CertData(const CertData&) = delete;
    CertData& operator=(const CertData&) = delete;

    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back(elements[i].id);
        return out;
    }
    const trv_cert_data_element* find(int id) const
    {
        for (unsigned i = 0; i < count; ++i)
            if (elements[i].id == id)
                return &elements[i];
        return nullptr;
    }
    Bytes bytes(int id) const
    {
        const trv_cert_data_element* e = find(id);
        if (e == nullptr)
            return {};
        const auto* data = static_cast<const unsigned char*>(e->data);
        return Bytes(data, data + e->length);
    }
    // A string element: its length counts no NUL, and a NUL follows.
    std::string text(int id) const
    {
        const trv_cert_data_element* e = find(id);
        if (e == nullptr)
            return "<absent>";
        const char* data = static_cast<const char*>(e->data);
        EXPECT_EQ(data[e->length], '\0') << id;
        return std::string(data, data + e->length);
    }

    trv_cert_data_element* elements = nullptr;
    unsigned count = 0;
    int code;
};

// openssl shows "01FF"; the element is "01:ff".
std::string colonHex(const std::string& shown)
{
    std::string out;
    for (size_t i = 0; i < shown.size(); i += 2) {
        if (!out.empty())
            out += ':';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(shown[i])));
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(shown[i + 1])));
    }
    return out;
}

bool contains(const Bytes& outer, const Bytes& inner)
{
    return !inner.empty() && std::search(outer.begin(), outer.end(), inner.begin(), inner.end()) != outer.end();
}

struct CertCase {
    const char* subject;
    const char* serial;
    const char* mask;
    const char* issuer;  // "" self-signed
    std::map<int, std::string> parts;  // every name part element expected
    // The names' strings as openssl shows them.  Postal code and e-mail
    // address are written with the core's short names (PC, MAIL) where
    // openssl writes postalCode and emailAddress.
    bool namesAsOpenSSL = true;
};

// The order the elements come in, from the parts a certificate has.
std::vector<int> expectedOrder(const std::map<int, std::string>& parts)
{
    std::vector<int> order = {TRV_CERT_DER, TRV_CERT_BASE64, TRV_CERT_SERIAL_NUMBER, TRV_CERT_SUBJECT_DN_STRING,
                              TRV_CERT_SUBJECT_DN_DER};
    for (int id : {610, 613, 612, 611, 614, 615, 618, 619})
        if (parts.count(id) != 0)
            order.push_back(id);
    order.insert(order.end(), {TRV_CERT_ISSUER_DN_STRING, TRV_CERT_ISSUER_DN_DER});
    for (int id : {650, 652, 653, 651, 654, 655, 658, 659})
        if (parts.count(id) != 0)
            order.push_back(id);
    return order;
}

const CertCase kCertCases[] = {
    {"/C=US/ST=Texas/L=Austin/O=Acme\\, Inc./OU=Sales/CN=Jo Smith", "0x1234", "default",
     "/C=DE/ST=Bayern/O=Root CA/CN=Root",
     {{610, "Jo Smith"}, {613, "US"}, {612, "Texas"}, {611, "Austin"}, {614, "Acme, Inc."}, {615, "Sales"},
      {650, "Root"}, {652, "Bayern"}, {653, "DE"}, {654, "Root CA"}}},
    {"/CN=Mail/emailAddress=jo@example.com/postalCode=78701", "9", "default", "",
     {{610, "Mail"}, {618, "78701"}, {619, "jo@example.com"}, {650, "Mail"}, {658, "78701"},
      {659, "jo@example.com"}},
     false},
    // Characters RFC 2253 escapes: a leading "#" or space, a trailing space,
    // and , + " \ < > ; anywhere.
    {"/O=#1/OU= lead/L=trail /CN=a\\+b\\,c;d<e>\"q\"\\\\", "7", "default", "",
     {{614, "#1"}, {615, " lead"}, {611, "trail "}, {610, "a+b,c;d<e>\"q\"\\"},
      {654, "#1"}, {655, " lead"}, {651, "trail "}, {650, "a+b,c;d<e>\"q\"\\"}}},
    // A name without attributes still has its string (empty) and its DER.
    {"/", "5", "default", "/O=Acme CA/CN=CA", {{650, "CA"}, {654, "Acme CA"}}},
    // Values of one RDN are joined by " + ", of different RDNs by ", ".
    // Within an RDN openssl shows the values in reverse, as it does the
    // RDNs; the string keeps them in the order of the encoding.
    {"/OU=b+OU=a/OU=c/CN=Jo", "6", "default", "",
     {{610, "Jo"}, {615, "a + b, c"}, {650, "Jo"}, {655, "a + b, c"}},
     false},
    // A BMPString (what openssl writes for characters beyond Latin-1) is
    // shown as the hex of its DER.
    {"/CN=\xCE\xA9", "8", "default", "", {{610, "1e0203a9"}, {650, "1e0203a9"}}, false},
    // UTF8String values are found like PrintableString ones.
    {"/C=US/CN=Jo Smith/O=Acme", "0x7F", "utf8only", "/CN=Issuer",
     {{610, "Jo Smith"}, {613, "US"}, {614, "Acme"}, {650, "Issuer"}}},
};

TEST(CertData, ElementsAgreeWithWhatOpenSSLShows)
{
    for (const CertCase& c : kCertCases) {
        SCOPED_TRACE(c.subject);
        const Bytes der = certs().make(c.subject, c.serial, c.mask, c.issuer);
        CertData data(der);
        ASSERT_EQ(data.code, 0);
        EXPECT_EQ(data.ids(), expectedOrder(c.parts));
        EXPECT_EQ(data.bytes(TRV_CERT_DER), der);
        const Bytes base64 = data.bytes(TRV_CERT_BASE64);
        EXPECT_EQ(std::string(base64.begin(), base64.end()), certs().base64(der)) << "no NUL, no line feeds";
        EXPECT_EQ(data.text(TRV_CERT_SERIAL_NUMBER), colonHex(certs().show(der, "serial")));
        if (c.namesAsOpenSSL) {
            EXPECT_EQ(data.text(TRV_CERT_SUBJECT_DN_STRING), certs().show(der, "subject"));
            EXPECT_EQ(data.text(TRV_CERT_ISSUER_DN_STRING), certs().show(der, "issuer"));
        }
        // The Names' DER as the certificate carries it.
        EXPECT_TRUE(contains(der, data.bytes(TRV_CERT_SUBJECT_DN_DER)));
        EXPECT_TRUE(contains(der, data.bytes(TRV_CERT_ISSUER_DN_DER)));
        for (const auto& part : c.parts)
            EXPECT_EQ(data.text(part.first), part.second) << part.first;
    }
}

// The serial number's contents octets: openssl shows the same digits while
// the first octet is below 0x80; above it the sign octet stays (openssl
// drops it) and a negative serial keeps its two's complement.
TEST(CertData, SerialNumberIsItsContentsOctets)
{
    struct SerialCase {
        const char* serial;
        const char* text;  // null: as openssl shows it
    };
    const SerialCase cases[] = {
        {"5", nullptr},  {"0x01FF", nullptr}, {"0", nullptr}, {"0x7F00000000000000000001", nullptr},
        {"0x80AB", "00:80:ab"}, {"-1", "ff"}, {"-129", "ff:7f"},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.serial);
        const Bytes der = certs().make("/CN=serial", c.serial);
        CertData data(der);
        ASSERT_EQ(data.code, 0);
        const std::string expected = c.text != nullptr ? c.text : colonHex(certs().show(der, "serial"));
        EXPECT_EQ(data.text(TRV_CERT_SERIAL_NUMBER), expected);
    }
}

// Bytes that are no certificate give the decoder's code and hand out
// nothing.
TEST(CertData, NoCertificateHandsOutNothing)
{
    const Bytes good = certs().make("/CN=cut", "3");
    const Bytes cases[] = {{}, {0x30, 0x03, 0x02, 0x01}, Bytes(good.begin(), good.end() - 1), {0x04, 0x00}};
    for (const Bytes& der : cases) {
        SCOPED_TRACE(der.size());
        trv_cert_data_element* elements = reinterpret_cast<trv_cert_data_element*>(&elements);
        unsigned count = 99;
        EXPECT_EQ(cms_getNewCertData(der.data(), static_cast<unsigned>(der.size()), &elements, &count), SSL_ERR_ASN);
        EXPECT_EQ(elements, reinterpret_cast<trv_cert_data_element*>(&elements));
        EXPECT_EQ(count, 99u);
    }
}

std::string textOf(const char* field)
{
    return field != nullptr ? std::string(field) : "<absent>";
}

// One name of the record against the array: the string, the DER, then the
// seven parts in the record's order.
void expectSide(const CertData& data, const std::vector<int>& ids, const char* dn, const unsigned char* der,
                int32_t derLength, const std::vector<const char*>& parts)
{
    EXPECT_EQ(textOf(dn), data.text(ids[0]));
    EXPECT_EQ(Bytes(der, der + derLength), data.bytes(ids[1]));
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(textOf(parts[i]), data.text(ids[i + 2])) << ids[i + 2];
}

// The name record holds what the certificate data array holds, field by
// field, and is all zeros again once freed.
TEST(CertDNData, RecordHoldsTheArraysNames)
{
    for (const CertCase& c : kCertCases) {
        SCOPED_TRACE(c.subject);
        const Bytes der = certs().make(c.subject, c.serial, c.mask, c.issuer);
        CertData data(der);
        ASSERT_EQ(data.code, 0);
        zuvo_cert_dn_data record;
        std::memset(&record, 0x5A, sizeof record);
        ASSERT_EQ(cms_getCertDNData(&record, r_buffer_t(der.data(), der.size())), 0);
        EXPECT_EQ(record.reserved, 0);
        const zuvo_cert_dn_data& r = record;
        expectSide(data, {616, 617, 610, 614, 615, 611, 613, 618, 619}, r.subjectDN, r.subjectDER,
                   r.subjectDERLength,
                   {r.subjectCommonName, r.subjectOrganization, r.subjectOrganizationUnit, r.subjectLocality,
                    r.subjectCountry, r.subjectPostalCode, r.subjectEmail});
        expectSide(data, {656, 657, 650, 654, 655, 651, 653, 658, 659}, r.issuerDN, r.issuerDER, r.issuerDERLength,
                   {r.issuerCommonName, r.issuerOrganization, r.issuerOrganizationUnit, r.issuerLocality,
                    r.issuerCountry, r.issuerPostalCode, r.issuerEmail});
        EXPECT_EQ(std::count(record.trailing, record.trailing + 5, 0), 5);
        EXPECT_EQ(cms_freeCertDNData(&record), 0);
        const auto* raw = reinterpret_cast<const unsigned char*>(&record);
        EXPECT_EQ(std::count(raw, raw + sizeof record, 0), static_cast<long>(sizeof record));
    }
    zuvo_cert_dn_data record;
    std::memset(&record, 0x5A, sizeof record);
    const Bytes garbage = {0x30, 0x01, 0x00};
    EXPECT_EQ(cms_getCertDNData(&record, r_buffer_t(garbage.data(), garbage.size())), SSL_ERR_ASN);
    EXPECT_EQ(record.subjectDN, nullptr);
    EXPECT_EQ(record.subjectDERLength, 0);
}

// A connection's session with the peer's certificate in it.
class PeerSession {
public:
    explicit PeerSession(const Bytes& certificate)
    {
        std::memset(&m_state, 0, sizeof m_state);
        m_store.session = new SSLSession(SSL_SESSION_V3);
        if (!certificate.empty()) {
            EXPECT_EQ(StorePeerCert(&m_store, certificate.data(), static_cast<unsigned>(certificate.size())), 0);
        }
        m_state.sessionStore = &m_store;
    }
    ~PeerSession() { delete m_store.session; }
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    SSLState* state() { return &m_state; }

private:
    SSLSessionStore m_store{};
    SSLState m_state;
};

std::vector<std::string> infoStrings(const vsl_session_info& info)
{
    std::vector<std::string> out;
    for (char* vsl_session_info::*field : SSL_CertInfoFields)
        out.push_back(info.*field != nullptr ? info.*field : "<null>");
    return out;
}

// The peer details take the first value with text of each part; a second
// filling replaces the first.
TEST(CertInfo, PeerDetailsTakeTheFirstValueOfEachPart)
{
    struct InfoCase {
        const char* subject;
        const char* serial;
        const char* mask;
        std::vector<std::string> strings;  // serial, then subject and issuer CN, L, ST, C, O, OU
    };
    const InfoCase cases[] = {
        {"/C=US/ST=Texas/L=Austin/O=Acme/OU=b+OU=a/OU=c/CN=Jo", "0x01FF", "default",
         {"01:ff", "Jo", "Austin", "Texas", "US", "Acme", "a", "Jo", "Austin", "Texas", "US", "Acme", "a"}},
        {"/C=US/CN=Jo Smith/O=Acme", "0x80AB", "utf8only",
         {"00:80:ab", "Jo Smith", "<null>", "<null>", "US", "Acme", "<null>", "Jo Smith", "<null>", "<null>", "US",
          "Acme", "<null>"}},
    };
    vsl_session_info info{};
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.subject);
        PeerSession peer(certs().make(c.subject, c.serial, c.mask));
        ASSERT_EQ(cms_getCertInfo(peer.state(), &info), 0);
        EXPECT_EQ(infoStrings(info), c.strings);
    }
    DeleteCertInfo(&info, 0);
}

// Every string type openssl writes for a name reads as the UTF-8 that
// openssl itself shows: with the default mask PrintableString for ASCII,
// TeletexString (Latin-1 bytes) for Latin-1 and BMPString beyond it; with
// utf8only UTF8String for all but the country.
TEST(CertInfo, PeerDetailsReadEveryDirectoryStringAsOpenSSLShowsIt)
{
    const char* subject = "/C=CH/ST=Z\xC3\xBCrich/L=Krak\xC3\xB3w/O=Acme/OU=\xCE\xA9mega/CN=Jo \xE6\x97\xA5";
    const char* issuer = "/C=DE/ST=K\xC3\xB6ln/O=Acme CA/CN=\xC5\x81\xC3\xB3" "d\xC5\xBA CA";
    for (const char* mask : {"default", "utf8only"}) {
        SCOPED_TRACE(mask);
        const Bytes der = certs().make(subject, "7", mask, issuer);
        PeerSession peer(der);
        vsl_session_info info{};
        ASSERT_EQ(cms_getCertInfo(peer.state(), &info), 0);
        std::vector<std::string> expected = {"07"};
        for (const char* what : {"subject", "issuer"}) {
            const std::map<std::string, std::string> parts = certs().parts(der, what);
            for (const char* type : {"CN", "L", "ST", "C", "O", "OU"}) {
                const auto found = parts.find(type);
                expected.push_back(found != parts.end() ? found->second : "<null>");
            }
        }
        EXPECT_EQ(infoStrings(info), expected);
        EXPECT_EQ(expected[1], "Jo \xE6\x97\xA5") << "openssl shows the name as made";
        DeleteCertInfo(&info, 0);
    }
}

// The string types openssl does not write for these parts, and values a
// peer may send to mislead: a NUL (which would cut the C string short),
// broken UTF-8 and an odd-length BMPString give no text, and the next
// value of the type is taken.
TEST(CertInfo, PeerDetailsSkipValuesWithoutText)
{
    auto tlv = [](unsigned char tag, const std::string& body) {
        return std::string(1, static_cast<char>(tag)) + static_cast<char>(body.size()) + body;
    };
    auto rdn = [&](char type, unsigned char stringTag, const std::string& value) {
        return tlv(0x31, tlv(0x30, std::string("\x06\x03\x55\x04", 4) + type + tlv(stringTag, value)));
    };
    const std::string der = tlv(0x30, rdn(3, 0x0C, std::string("a\0b", 3)) + rdn(3, 0x0C, "\xC3") +
                                          rdn(3, 0x1E, std::string("\0A\0", 3)) + rdn(3, 0x13, "ok") +
                                          rdn(7, 0x16, "x@y") + rdn(10, 0x1C, std::string("\0\0\0\xC9", 4)) +
                                          rdn(11, 0x14, "caf\xE9"));
    asn_x500name name;
    r_buffer_t in(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    ASSERT_EQ(name.read(in), 0);
    char* parts[6] = {};
    local_takeApartDN(name, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    std::vector<std::string> got;
    for (char* part : parts) {
        got.push_back(part != nullptr ? part : "<null>");
        trv_free(part, nullptr);
    }
    // Common name, country, locality, state or province, organisation, unit.
    const std::vector<std::string> expected = {"ok", "<null>", "x@y", "<null>", "\xC3\x89", "caf\xC3\xA9"};
    EXPECT_EQ(got, expected);
}

TEST(CertInfo, WithoutAPeerCertificateTheRecordStaysAsItWas)
{
    PeerSession none({});
    vsl_session_info info{};
    char kept[] = "kept";
    info.subjectCommonName = kept;
    EXPECT_EQ(cms_getCertInfo(none.state(), &info), 0);
    EXPECT_EQ(info.subjectCommonName, kept);
    EXPECT_EQ(info.serialNumber, nullptr);

    const Bytes garbage = {0x30, 0x02, 0x05, 0x00};
    PeerSession bad(garbage);
    EXPECT_EQ(cms_getCertInfo(bad.state(), &info), SSL_ERR_ASN);
    EXPECT_EQ(info.subjectCommonName, kept);
}

}  // namespace
