// Interface records from certificates, requests and keys, checked against
// openssl x509 -serial -dates -ext, python3-cryptography and openssl's DER; Free functions over
// fully built records (run under ASan in the sanitizer build).
#include "kmtest.h"
#include "certificationrequest.h"
#include "commandrunner.h"
#include "asnbytes.h"
#include "derbuild.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeyrecord.h"
#include "trvexception.h"
#include "trvkryutility.h"
#include "trvkmrecords.h"
#include "x509_certificate.h"

#include <algorithm>
#include <ctime>
#include <sstream>

using namespace kmtest;

namespace {

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// The release function is a template argument, so the deleter holds no state and the pointer stays
// the size of a raw one. unique_ptr skips the deleter for null.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* item) const { Free(item); }
};
using CertItemPtr = std::unique_ptr<TRVKM_CertItem, Freer<TRVKM_CertItem, TRVKM_FreeCertItem>>;

// The decoded certificate dies when this returns, so whatever the tests read through the item must
// be the item's own memory. An exception from the conversion passes on to the caller.
CertItemPtr certItem(const std::string& name)
{
    x509_certificate certificate;
    kmtest::decode(data(name), certificate);
    return CertItemPtr(KMCMS_GetCertItemFromAsnCert(certificate));
}

// openssl x509's "name=value" lines for the fixture.
std::map<std::string, std::string> opensslFields(const std::string& name)
{
    const CommandResult out = runCommand(openssl({"x509", "-inform", "DER", "-in",
        fixture::path("trvkmlib/" + name), "-noout", "-serial", "-dates"}));
    EXPECT_EQ(out.status, 0);
    std::map<std::string, std::string> fields;
    std::istringstream in(std::string(out.out.begin(), out.out.end()));
    // The first "=" splits name from value, so "serial=05" gives "serial" and "05". In a line
    // without one, find gives npos and npos + 1 wraps to 0, so the whole line becomes both name
    // and value.
    for (std::string line; std::getline(in, line);)
        fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return fields;
}

// Seconds since 1970 for a date such as "Jan  1 00:00:00 2030 GMT". timegm reads the parts as UTC,
// so the machine's time zone does not matter, and the wide result can hold dates past 2038 for
// comparison with the clamped fields.
long long opensslTime(const std::string& text)
{
    struct tm parts = {};
    EXPECT_NE(strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &parts), nullptr) << text;
    return timegm(&parts);
}

// openssl prints serial numbers in upper-case hex and the item holds lower case. The cast matters
// because tolower is undefined for a negative char.
std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Bytes bytesOf(const unsigned char* bytes, unsigned int length)
{
    return Bytes(bytes, bytes + length);
}

// The elements of a fixture as openssl asn1parse lists them, each as its
// whole bytes, and the elements directly inside one of them.
struct Parsed {
    Bytes der;
    // One line of the listing. The size counts header and content together, so offset and size cut
    // out the whole element with its tag.
    struct Element {
        size_t offset, depth, size;
    };
    std::vector<Element> elements;

    explicit Parsed(const std::string& name) : der(data(name))
    {
        const CommandResult out =
            runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-inform", "DER", "-in", fixture::path("trvkmlib/" + name)});
        std::istringstream lines(std::string(out.out.begin(), out.out.end()));
        for (std::string line; std::getline(lines, line);) {
            size_t offset = 0, depth = 0, header = 0, length = 0;
            // A line "    4:d=1  hl=4 l= 523 cons: SEQUENCE" gives offset 4, depth 1 and size 4 +
            // 523 = 527. A line that does not yield all four numbers is left out, and with it the
            // element it describes.
            if (std::sscanf(line.c_str(), " %zu:d=%zu hl=%zu l=%zu", &offset, &depth, &header, &length) == 4)
                elements.push_back({offset, depth, header + length});
        }
    }
    // The index'th element inside the element at path (indexes from the top).
    Bytes at(std::initializer_list<size_t> path) const
    {
        // The walk starts at the outermost element, so an empty path returns the whole of it. In a
        // version 3 certificate {0, 3} goes to the first child, the part that is signed, and from
        // there to its fourth child, the issuer, because the explicit version counts as child 0.
        size_t current = 0;
        for (size_t index : path) {
            const Element& outer = elements.at(current);
            size_t next = current + 1;
            // Elements are listed parent first, so the children of one element follow it with
            // their own descendants in between. Only those exactly one level deeper raise seen;
            // deeper ones are passed over.
            for (size_t seen = 0;; ++next) {
                const Element& e = elements.at(next);
                // Leaving the outer element means the path asks for a child that is not there.
                // This records a failure but does not stop the scan; running off the end of the
                // list makes at() throw.
                EXPECT_LT(e.offset, outer.offset + outer.size);
                if (e.depth == outer.depth + 1 && seen++ == index)
                    break;
            }
            current = next;
        }
        const Element& e = elements.at(current);
        return Bytes(der.begin() + long(e.offset), der.begin() + long(e.offset + e.size));
    }
};

// Every byte field of a certificate's item against the elements openssl
// finds in rec-v3.der (version, serial, signature, issuer, validity,
// subject, key, extensions).
void expectPartsOfV3(const TRVKM_CertItem& item)
{
    // The expected bytes come from cutting the file at openssl's offsets, not from encoding
    // anything with the library. This works only for items made from rec-v3.der.
    const Parsed cert("rec-v3.der");
    EXPECT_EQ(bytesOf(item.certBER, item.certBERLen), cert.der);
    EXPECT_EQ(bytesOf(item.signatureAlgorithmBER, item.signatureAlgorithmBERLen), cert.at({1}));
    EXPECT_EQ(bytesOf(item.issuer->nameBER, item.issuer->nameBERLen), cert.at({0, 3}));
    EXPECT_EQ(bytesOf(item.subject->nameBER, item.subject->nameBERLen), cert.at({0, 5}));
    EXPECT_EQ(bytesOf(item.subjectPublicKeyInfoBER, item.subjectPublicKeyInfoBERLen), cert.at({0, 6}));
    // A failed assertion returns from this helper only; the test that called it goes on. It keeps
    // the lines below from following a null pointer.
    ASSERT_NE(item.extensions, nullptr);
    // Child 7 is the explicit [3] wrapper and its child 0 the SEQUENCE of extensions, so
    // extensionsBER is expected without the wrapper.
    EXPECT_EQ(bytesOf(item.extensions->extensionsBER, item.extensions->extensionsBERLen), cert.at({0, 7, 0}));
    // The index moves with the list, so the n'th node must hold the n'th extension of the file.
    // Afterwards it is the number of nodes and must agree with the count the item gives.
    size_t index = 0;
    for (const TRVKM_CertExtItemList* node = item.extensions->certExtItemList; node != nullptr; node = node->next)
        EXPECT_EQ(bytesOf(node->certExtItem->extensionBER, node->certExtItem->extensionBERLen),
                  cert.at({0, 7, 0, index++}));
    EXPECT_EQ(int(index), item.extensions->extensionCount);
}

// The item's key size for an RSA key in any form is the key utility's
// count, or the item is refused where the utility refuses the key.
TEST(Records, RsaKeySizeAsTheKeyUtilityCountsIt)
{
    using trvtest::cat;
    using trvtest::tlv;
    // The public exponent 65537, encoded as 02 03 01 00 01.
    const Bytes e = tlv(0x02, {0x01, 0x00, 0x01});
    // 300 bytes of content need a length in long form, 82 01 2c. The first byte has its top bit
    // set and no zero byte before it, so as an ASN.1 INTEGER the value is negative.
    const Bytes big(300, 0xab);
    // The keys range from strict DER over BER that DER forbids to bytes that are no RSA key. The
    // table holds no expected sizes, because the reference is what the key utility answers for the
    // same bytes. The truncated one announces eight content bytes and has two.
    const struct {
        const char* what;
        Bytes key;
        // Bits dropped from the end of the BIT STRING. The case with 4 has a key of 10 bytes, so
        // 80 - 4 = 76 bits are set.
        unsigned long unusedBits;
    } cases[] = {
        {"strict", tlv(0x30, cat({tlv(0x02, {0x00, 0xc1, 0x02, 0x03}), e})), 0},
        {"top byte below 0x10", tlv(0x30, cat({tlv(0x02, {0x0f, 0x02, 0x03}), e})), 0},
        {"leading zero bytes", tlv(0x30, cat({tlv(0x02, {0x00, 0x00, 0x00, 0x7f}), e})), 0},
        {"long modulus", tlv(0x30, cat({tlv(0x02, big), e})), 0},
        {"a zero modulus", tlv(0x30, cat({tlv(0x02, {0x00}), e})), 0},
        {"long-form length too long", cat({{0x30, 0x81, 0x08}, tlv(0x02, {0x41}), e}), 0},
        {"trailing byte", cat({tlv(0x30, cat({tlv(0x02, {0x41}), e})), {0x00}}), 0},
        {"byte after the exponent", tlv(0x30, cat({tlv(0x02, {0x41}), e, {0x05, 0x00}})), 0},
        {"empty modulus", tlv(0x30, cat({tlv(0x02, {}), e})), 0},
        {"empty exponent", tlv(0x30, cat({tlv(0x02, {0x41}), tlv(0x02, {})})), 0},
        {"no exponent", tlv(0x30, tlv(0x02, {0x41})), 0},
        {"not a sequence", tlv(0x31, cat({tlv(0x02, {0x41}), e})), 0},
        {"indefinite length", cat({{0x30, 0x80}, tlv(0x02, {0x41}), e, {0x00, 0x00}}), 0},
        {"unused bits", tlv(0x30, cat({tlv(0x02, {0x41}), e})), 4},
        {"truncated", {0x30, 0x08, 0x02, 0x01}, 0},
    };
    for (const auto& c : cases) {
        x509_certificate certificate;
        kmtest::decode(data("rec-v3.der"), certificate);
        // Only the key bits are replaced in the decoded certificate. The algorithm identifier and
        // the rest stay as in the fixture, so a different outcome between cases comes from the key
        // alone.
        SubjectPublicKeyInfo& key = certificate.tbsCertificate.subjectPublicKeyInfo;
        ASSERT_EQ(key.subjectPublicKey.set_value(c.key.data(), 8 * c.key.size() - c.unusedBits), 0) << c.what;
        // -1 stands for a refusal on both sides. A key refused by the utility but accepted for the
        // item, or the other way round, therefore shows up as unequal numbers. Exceptions of types
        // other than TRVException are not caught and fail the test.
        long long counted = -1;
        try {
            counted = TRVKRYUtility::getModulusBits_RSA(key);
        } catch (const TRVException&) {
        }
        // If the conversion throws, reset is never reached and the pointer stays null, which the
        // comparison below reads as -1.
        CertItemPtr item;
        try {
            item.reset(KMCMS_GetCertItemFromAsnCert(certificate));
        } catch (const TRVException&) {
        }
        EXPECT_EQ(item ? item->keySize : -1, counted) << c.what;
    }
    // A fixed number for the untouched fixture, since the comparisons above would also hold if
    // both sides counted wrongly in the same way.
    EXPECT_EQ(certItem("rec-v3.der")->keySize, 1024);
}

TEST(Records, CertificateAgainstOpenssl)
{
    const CertItemPtr item = certItem("rec-v3.der");
    ASSERT_NE(item, nullptr);
    const auto fields = opensslFields("rec-v3.der");
    EXPECT_EQ(item->version, 3);
    EXPECT_STREQ(item->serialNumber, lower(fields.at("serial")).c_str());
    EXPECT_EQ(item->effectTime, opensslTime(fields.at("notBefore")));
    // notAfter lies in 2048: clamped, and the DER keeps the exact time.
    ASSERT_GT(opensslTime(fields.at("notAfter")), INT32_MAX);
    // INT32_MAX is 2147483647, which is 19 January 2038, 03:14:07 UTC. The assertion before this
    // makes sure that the fixture's date really lies beyond it, so the clamp is exercised.
    EXPECT_EQ(item->expireTime, INT32_MAX);
    EXPECT_EQ(bytesOf(item->certBER, item->certBERLen), data("rec-v3.der"));
    EXPECT_EQ(item->keySize, 1024);
    EXPECT_STREQ(item->signatureAlgorithmOID, "1.2.840.113549.1.1.11");
    // An RSA signature is as long as the signer's modulus: 1024 bits are 128 bytes.
    EXPECT_EQ(item->signatureLen, 128u);
    EXPECT_STREQ(item->subject->commonName, "records");
    EXPECT_STREQ(item->issuer->organizationName, "Acme");
    // Stops the test before the reference below is made from a null pointer.
    ASSERT_EQ(item->hasExtensions, 1u);
    const TRVKM_CertExtensions& extensions = *item->extensions;
    // openssl -ext keyUsage,subjectAltName: keyUsage critical, SAN not.
    const CommandResult ext = runCommand(openssl({"x509", "-inform", "DER", "-in",
        fixture::path("trvkmlib/rec-v3.der"), "-noout", "-ext", "keyUsage,subjectAltName"}));
    const std::string printed(ext.out.begin(), ext.out.end());
    // These two assertions test the fixture, not the library: if the certificate were made anew
    // with other criticality, the flag checks below would lose their meaning.
    ASSERT_NE(printed.find("Key Usage: critical"), std::string::npos);
    ASSERT_EQ(printed.find("Alternative Name: critical"), std::string::npos);
    // Positions 5 and 7 are keyUsage and subjectAltName, in the order of the OID table further
    // down, counted from 0.
    EXPECT_EQ(extensions.isPresent[5], 1);
    EXPECT_EQ(extensions.isCritical[5], 1);
    EXPECT_EQ(extensions.isPresent[7], 1);
    EXPECT_EQ(extensions.isCritical[7], 0);
    // The list holds every extension in certificate order: keyUsage and
    // subjectAltName after openssl's own key identifiers and constraints.
    std::vector<std::string> ids;
    // Points into the item's own list, so it is good only while the item lives. It is checked for
    // null before it is used.
    const TRVKM_CertExtItem* san = nullptr;
    for (const TRVKM_CertExtItemList* node = extensions.certExtItemList; node != nullptr; node = node->next) {
        ids.push_back(node->certExtItem->extnID);
        if (ids.back() == "2.5.29.17")
            san = node->certExtItem;
    }
    EXPECT_EQ(int(ids.size()), extensions.extensionCount);
    // Each kind's flags as the list shows the extension of its OID.
    const std::vector<std::string> kinds = {"2.5.29.35", "2.5.29.19", "2.5.29.32", "2.5.29.20",
                                            "2.5.29.18", "2.5.29.15", "2.5.29.16", "2.5.29.17"};
    // The same number indexes the flag arrays and the OID table. Should TRVKM_EXTENSION_KINDS grow
    // past the table, the added kinds find nothing in the list and are expected to be absent.
    for (int kind = 0; kind < TRVKM_EXTENSION_KINDS; ++kind) {
        const TRVKM_CertExtItem* listed = nullptr;
        for (const TRVKM_CertExtItemList* node = extensions.certExtItemList; node != nullptr; node = node->next)
            if (size_t(kind) < kinds.size() && node->certExtItem->extnID == kinds[size_t(kind)])
                listed = node->certExtItem;
        EXPECT_EQ(extensions.isPresent[kind], listed != nullptr) << kind;
        // The right side is a bool, so a set flag must be exactly 1. The null test comes first
        // because an absent kind has no node to ask, and its critical flag must then be 0.
        EXPECT_EQ(extensions.isCritical[kind], listed != nullptr && listed->isCritical) << kind;
    }
    EXPECT_EQ(extensions.isPresent[0] + extensions.isPresent[1], 2);   // openssl's key identifier, constraints
    ASSERT_NE(san, nullptr);
    const std::string host = "example.com";
    // A SEQUENCE of 13 bytes holding a dNSName, context tag 2, of 11 bytes: "example.com" has 11
    // letters and its own header adds 2. The expected value is the content of the extension's
    // OCTET STRING, without that string's header.
    Bytes expected = {0x30, 0x0d, 0x82, 0x0b};
    expected.insert(expected.end(), host.begin(), host.end());
    EXPECT_EQ(bytesOf(san->extnValue, san->extnValueLen), expected);
    EXPECT_EQ(san->isCritical, 0);
    expectPartsOfV3(*item);
}

// What python3-cryptography reads from a certificate, one fact a line:
// "sig OID", "bits N", "before T", "after T" (seconds), "ext OID CRITICAL",
// and "subject|issuer RDN OID VALUE" for each attribute.
const char kCertificateFacts[] = R"(
import sys, datetime
from cryptography import x509
c = x509.load_der_x509_certificate(open(sys.argv[1], 'rb').read())
utc = datetime.timezone.utc
print('sig', c.signature_algorithm_oid.dotted_string)
print('bits', c.public_key().key_size)
print('before', int(c.not_valid_before.replace(tzinfo=utc).timestamp()))
print('after', int(c.not_valid_after.replace(tzinfo=utc).timestamp()))
for e in c.extensions:
    print('ext', e.oid.dotted_string, int(e.critical))
for which, name in (('subject', c.subject), ('issuer', c.issuer)):
    for r, rdn in enumerate(name.rdns):
        for a in rdn:
            print(which, r, a.oid.dotted_string, a.value)
)";

// Ties an attribute type to the member that holds its text. The pointer to member lets one loop
// check the same fields in the subject and the issuer.
struct NameField {
    const char* oid;
    char* TRVKM_DNItem::*member;
};
// The item's fields; email is its first optional field.
const NameField kNameFields[] = {
    {"2.5.4.3", &TRVKM_DNItem::commonName},           {"2.5.4.6", &TRVKM_DNItem::countryName},
    {"2.5.4.7", &TRVKM_DNItem::localityName},         {"2.5.4.8", &TRVKM_DNItem::stateOrProvinceName},
    {"2.5.4.10", &TRVKM_DNItem::organizationName},    {"2.5.4.11", &TRVKM_DNItem::organizationUnitName},
    {"2.5.4.17", &TRVKM_DNItem::postalCode},
};

// A field's text split as the item joins its values (", " between RDNs,
// " + " within one), each RDN's values sorted: a SET's order is not kept
// by every reader.
std::vector<std::vector<std::string>> groups(const std::string& text)
{
    // "a + b, c" becomes {{a, b}, {c}}, and empty text gives no groups. The split goes by the
    // separators alone, so a value that contains ", " or " + " itself would be split too; the
    // fixtures' names must do without them.
    std::vector<std::vector<std::string>> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(", ", at);
        end = end == std::string::npos ? text.size() : end;
        out.emplace_back();
        const std::string rdn = text.substr(at, end - at);
        // The bound is inclusive so that an empty RDN still gives one empty value. After the last
        // value, v is the size plus 3, which ends the loop.
        for (size_t v = 0; v <= rdn.size();) {
            size_t plus = rdn.find(" + ", v);
            plus = plus == std::string::npos ? rdn.size() : plus;
            out.back().push_back(rdn.substr(v, plus - v));
            v = plus + 3;
        }
        std::sort(out.back().begin(), out.back().end());
        at = end + 2;
    }
    return out;
}

// Each field of the item against the attributes of its type (RDN, value).
void expectName(const TRVKM_DNItem& item, const std::map<std::string, std::vector<std::pair<int, std::string>>>& byType)
{
    // Builds the same shape as groups() from the reader's facts: (0, a), (0, b), (2, c) becomes
    // {{a, b}, {c}}. Values of one RDN must stand next to each other in the input, which holds
    // because the script prints RDN by RDN.
    const auto expected = [&](const std::string& oid) {
        std::vector<std::vector<std::string>> out;
        const auto found = byType.find(oid);
        int rdn = -1;
        // A type that the name does not have is taken as an empty list, so its field in the item
        // must be empty as well. The conditional yields a temporary vector, which the loop keeps
        // alive until it ends.
        for (const auto& value : found != byType.end() ? found->second : std::vector<std::pair<int, std::string>>{}) {
            if (out.empty() || value.first != rdn)
                out.emplace_back();
            out.back().push_back(value.second);
            std::sort(out.back().begin(), out.back().end());
            rdn = value.first;
        }
        return out;
    };
    // A null field is read as empty text, so null and "" both count as an absent attribute here.
    for (const NameField& field : kNameFields)
        EXPECT_EQ(groups(item.*field.member ? item.*field.member : ""), expected(field.oid)) << field.oid;
    // The OID is emailAddress, which the item keeps in its optional fields and not in a member of
    // its own.
    EXPECT_EQ(groups(item.optionalFields[0] ? item.optionalFields[0] : ""), expected("1.2.840.113549.1.9.1"));
}

// Every test certificate's item against what python3-cryptography reads:
// signature algorithm, key size, dates, extensions in order with their
// criticality, and the names' fields.
TEST(Records, ItemsAsPythonCryptographyReadsThem)
{
    for (const char* name : {"cert.der", "dn-cert.der", "rec-v1.der", "rec-v3.der", "receipt/leaf-later.der",
                             "receipt/other-root.der"}) {
        SCOPED_TRACE(name);
        const CertItemPtr item = certItem(name);
        ASSERT_NE(item, nullptr);
        // With -c, Python puts the argument after the script into sys.argv[1], so the path needs
        // no quoting inside the script. If the interpreter or its cryptography module is missing,
        // the status check below ends the test.
        const CommandResult run =
            runCommand({"/usr/bin/python3", "-c", kCertificateFacts, fixture::path(std::string("trvkmlib/") + name)});
        ASSERT_EQ(run.status, 0);
        std::istringstream in(std::string(run.out.begin(), run.out.end()));
        std::vector<std::pair<std::string, bool>> extensions;
        // By subject or issuer, then by type: (RDN, value).
        std::map<std::string, std::map<std::string, std::vector<std::pair<int, std::string>>>> names;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fact(line);
            std::string kind, oid;
            fact >> kind;
            if (kind == "sig") {
                fact >> oid;
                EXPECT_STREQ(item->signatureAlgorithmOID, oid.c_str());
                // The name field carries the dotted OID as well, not a readable name; the
                // extension names below are checked the same way.
                EXPECT_STREQ(item->signatureAlgorithmName, oid.c_str());
            } else if (kind == "bits" || kind == "before" || kind == "after") {
                long long value = 0;
                fact >> value;
                const long long ours = kind == "bits" ? item->keySize : kind == "before" ? item->effectTime : item->expireTime;
                // Python gives the full time, so it goes through the library's clamp before it is
                // compared with the item's field. Key sizes are compared as they are.
                EXPECT_EQ(ours, kind == "bits" ? value : KMCMS_ClampRecordTime(value)) << kind;
            } else if (kind == "ext") {
                int critical = 0;
                fact >> oid >> critical;
                extensions.emplace_back(oid, critical != 0);
            } else {
                // What remains are the "subject" and "issuer" lines, and the first word also
                // serves as the key into names.
                int rdn = 0;
                std::string value;
                fact >> rdn >> oid;
                std::getline(fact >> std::ws, value);
                names[kind][oid].emplace_back(rdn, value);
            }
        }
        ASSERT_EQ(item->hasExtensions, extensions.empty() ? 0u : 1u);
        if (!extensions.empty()) {
            EXPECT_EQ(item->extensions->extensionCount, int(extensions.size()));
            const TRVKM_CertExtItemList* node = item->extensions->certExtItemList;
            // List and facts advance together. The assertion catches a list that is too short
            // before its node is read, and the check after the loop one that is too long.
            for (const auto& extension : extensions) {
                ASSERT_NE(node, nullptr);
                EXPECT_STREQ(node->certExtItem->extnID, extension.first.c_str());
                EXPECT_STREQ(node->certExtItem->extnName, extension.first.c_str());
                EXPECT_EQ(node->certExtItem->isCritical, extension.second ? 1 : 0);
                node = node->next;
            }
            EXPECT_EQ(node, nullptr);
        }
        // If no line named a subject, the lookup creates an empty map and the fields checked must
        // all be empty.
        expectName(*item->subject, names["subject"]);
        expectName(*item->issuer, names["issuer"]);
    }
}

TEST(Records, VersionOneAndSerials)
{
    const CertItemPtr v1 = certItem("rec-v1.der");
    ASSERT_NE(v1, nullptr);
    // X.509 encodes version 1 as 0 and leaves it out of the DER by default. The item gives the
    // version as people count it, so version 3 is 3 and not the encoded 2.
    EXPECT_EQ(v1->version, 1);
    EXPECT_EQ(v1->hasExtensions, 0u);
    EXPECT_EQ(v1->extensions, nullptr);
    EXPECT_STREQ(v1->serialNumber, "05");
    EXPECT_EQ(v1->expireTime, opensslTime(opensslFields("rec-v1.der").at("notAfter")));
    // Octets 00 0a ff are given as they are.
    x509_certificate certificate;
    kmtest::decode(data("rec-v1.der"), certificate);
    // Not a minimal INTEGER, because the leading zero octet is not needed. The text must keep it:
    // two digits for an octet, six in all.
    const unsigned char octets[] = {0x00, 0x0a, 0xff};
    ASSERT_EQ(certificate.tbsCertificate.serialNumber.set_value(octets, 3), 0);
    const CertItemPtr item(KMCMS_GetCertItemFromAsnCert(certificate));
    EXPECT_STREQ(item->serialNumber, "000aff");
    // -(2^40) lies far below the 32-bit range and stops at its lower end; 1234 is inside the range
    // and comes back unchanged.
    EXPECT_EQ(KMCMS_ClampRecordTime(-(1LL << 40)), INT32_MIN);
    EXPECT_EQ(KMCMS_ClampRecordTime(1234), 1234);
}

TEST(Records, RequestAndKeys)
{
    CertificationRequest request;
    kmtest::decode(data("req.der"), request);
    TRVKM_CertReqItem* item = KMCMS_GetCertReqItemFromAsnCertReq(request);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(bytesOf(item->certReqBER, item->certReqBERLen), data("req.der"));
    EXPECT_EQ(item->certReqInfo->keySize, 1024);
    EXPECT_STREQ(item->certReqInfo->subject->commonName, "trvkm request");
    // For a request without attributes the pointer is null, not an empty encoding.
    EXPECT_EQ(item->certReqInfo->attributesBER, nullptr);
    EXPECT_EQ(item->signatureLen, 128u);
    TRVKM_FreeCertReqItem(item);

    EncryptedPrivateKeyInfo epki;
    kmtest::decode(data("md5des.epki"), epki);
    TRVKM_EPKIItem* encrypted = KMCMS_GetEPKIItemFromAsnEPKI(epki, nullptr);
    EXPECT_EQ(bytesOf(encrypted->epkiBER, encrypted->epkiBERLen), data("md5des.epki"));
    EXPECT_STREQ(encrypted->encryptionAlgorithmOID, "1.2.840.113549.1.5.3");
    // PBEParameter: SEQUENCE { salt OCTET STRING (8), iterations INTEGER }.
    ASSERT_GT(encrypted->encryptionParametersBERLen, 10u);
    // The salt alone takes 10 bytes, 2 of header and 8 of content, so the length check before this
    // shows that there is more than the salt, and that byte 0 can be read.
    EXPECT_EQ(encrypted->encryptionParametersBER[0], 0x30);
    TRVKM_FreeEPKIItem(encrypted);

    PrivateKeyInfo key;
    kmtest::decode(data("key.p8"), key);
    TRVKM_PrivKeyInfoItem* plain = KMCMS_GetPrivKeyInfoItemFromAsnPrivKeyInfo(key);
    EXPECT_EQ(plain->keyAlgorithm, 1);
    // This is the number as encoded, where 0 is the first version of PKCS #8, unlike the
    // certificate item's version, which counts from 1.
    EXPECT_EQ(plain->version, 0);
    EXPECT_EQ(plain->keySize, 1024);
    EXPECT_STREQ(plain->privKeyAlgorithmOID, "1.2.840.113549.1.1.1");
    EXPECT_EQ(plain->privateKeyBER[0], 0x04);  // the OCTET STRING as written
    TRVKM_FreePrivKeyInfoItem(plain);
}

TEST(Records, KeyItemsAndFreeFunctions)
{
    // Both forms of a key record go through the same checks. Only the key flag and the wrapped
    // key's item may differ.
    for (bool withKey : {true, false}) {
        TRVASNKeyRecord record;
        if (withKey) {
            // The alternative has to be selected before the decode calls, which write into it.
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
            kmtest::decode(data("rec-v3.der"), record.entry.certificateWithPrivateKey->value().certificate);
            kmtest::decode(data("md5des.epki"), record.entry.certificateWithPrivateKey->value().privateKeyInfo);
        } else {
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
            kmtest::decode(data("rec-v3.der"), record.entry.certificate.value());
        }
        TRVDBUtility::recordIDToASN(7, record.recordID);
        KMCMS_ConvertToTRVASNLabelString("my key", record.label);
        ASSERT_EQ(record.flags.set_value(0), 0);
        TRVKM_KeyItem* item = KMCMS_GetKeyItemFromKeyRec(record, "unused");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->recordID, 7);
        EXPECT_STREQ(item->keyLabel, "my key");
        EXPECT_EQ(item->isCertPresent, 1u);
        EXPECT_EQ(item->isPrivateKeyPresent, withKey ? 1u : 0u);
        EXPECT_EQ(item->epkiItem != nullptr, withKey);
        ASSERT_NE(item->certItemList, nullptr);
        EXPECT_EQ(item->certItemList->next, nullptr);
        // The five are openssl's two key identifiers and the constraints, then keyUsage and
        // subjectAltName.
        EXPECT_EQ(item->certItemList->certItem->extensions->extensionCount, 5);
        expectPartsOfV3(*item->certItemList->certItem);
        if (withKey) {
            // Child 0 is the algorithm identifier, and inside it child 0 is the OID and child 1
            // the parameters.
            const Parsed epki("md5des.epki");
            EXPECT_EQ(bytesOf(item->epkiItem->epkiBER, item->epkiItem->epkiBERLen), epki.der);
            EXPECT_EQ(bytesOf(item->epkiItem->encryptionAlgorithmBER, item->epkiItem->encryptionAlgorithmBERLen),
                      epki.at({0}));
            EXPECT_EQ(bytesOf(item->epkiItem->encryptionParametersBER, item->epkiItem->encryptionParametersBERLen),
                      epki.at({0, 1}));
        }
        // Two nodes of a list, one of them this item: all released once.
        auto* list = static_cast<TRVKM_KeyItemList*>(TRVKM_Calloc(1, sizeof(TRVKM_KeyItemList)));
        list->keyItem = item;
        // Nothing more is set in this second node, so the list relies on the allocation to leave
        // its keyItem and next null. The release must therefore cope with a node that has no item.
        list->next = static_cast<TRVKM_KeyItemList*>(TRVKM_Calloc(1, sizeof(TRVKM_KeyItemList)));
        // The list owns the item from here on; a separate TRVKM_FreeKeyItem would release it
        // twice.
        TRVKM_FreeKeyItemList(list);
    }
    // Null records and null fields at any level.
    TRVKM_KeyItem* empty = static_cast<TRVKM_KeyItem*>(TRVKM_Malloc(sizeof(TRVKM_KeyItem)));
    // Init takes the address of the pointer. It has to run before the release, which would
    // otherwise follow whatever the fresh memory held.
    TRVKM_InitKeyItem(&empty);
    EXPECT_EQ(empty->certItemList, nullptr);
    TRVKM_FreeKeyItem(empty);
    TRVKM_InitCertItem(nullptr);
    TRVKM_FreeCertItem(nullptr);
    TRVKM_FreeReqKeyItemList(nullptr);
    // The first node has a label and the second has none. The label is duplicated on the heap
    // because the list's release frees it, which a literal would not survive.
    auto* labels = static_cast<TRVKM_LabelList*>(TRVKM_Calloc(1, sizeof(TRVKM_LabelList)));
    labels->keyLabel = TRVKM_Strdup("a");
    labels->next = static_cast<TRVKM_LabelList*>(TRVKM_Calloc(1, sizeof(TRVKM_LabelList)));
    TRVKM_FreeLabelList(labels);
}

// A record stored with a longer length form than DER's around its
// certificate: the item shows the certificate's DER, as every other part
// of the item shows it, not the stored bytes.
TEST(Records, KeyItemOfALongerLengthFormShowsTheDER)
{
    TRVASNKeyRecord record;
    ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
    const Bytes cert = data("rec-v3.der");
    kmtest::decode(cert, record.entry.certificate.value());
    TRVDBUtility::recordIDToASN(7, record.recordID);
    KMCMS_ConvertToTRVASNLabelString("my key", record.label);
    ASSERT_EQ(record.flags.set_value(0), 0);
    // 30 82 LL LL stored as 30 83 00 LL LL; the record id, label and flags
    // as written.
    const Bytes der = derOf(record);
    // The offsets below rest on headers of four bytes. A certificate with a two-byte length makes
    // the [1] wrapper and the record around it long enough to need the same form.
    ASSERT_EQ(cert[1], 0x82);
    // The ID's INTEGER follows the record's header: der[4] is its tag and der[5] its length. For
    // ID 7 that is 02 01 07, three bytes, so the entry starts at 7 and the certificate at 11.
    const Bytes id(der.begin() + 4, der.begin() + 4 + 2 + der[5]);
    const auto entryAt = der.begin() + 4 + long(id.size());
    const auto restAt = entryAt + 4 + long(cert.size());
    // Proves the offsets before anything is cut with them.
    ASSERT_TRUE(std::equal(cert.begin(), cert.end(), entryAt + 4));
    Bytes longer = {0x30, 0x83, 0x00};
    longer.insert(longer.end(), cert.begin() + 2, cert.end());
    // The two outer headers are written anew because the certificate has grown by one byte.
    // Copying the old ones would leave lengths that are one short.
    const Bytes stored = trvtest::tlv(0x30, trvtest::cat({id, trvtest::tlv(0xa1, longer), Bytes(restAt, der.end())}));
    TRVASNKeyRecord read;
    kmtest::decode(stored, read);
    TRVKM_KeyItem* item = KMCMS_GetKeyItemFromKeyRec(read, "unused");
    ASSERT_NE(item, nullptr);
    expectPartsOfV3(*item->certItemList->certItem);
    TRVKM_FreeKeyItem(item);
    // Encoding the record that was read gives one byte less than was stored. So the stored form
    // really was longer, and the encoder writes the short form again.
    EXPECT_EQ(derOf(read).size() + 1, stored.size());
}

}  // namespace
