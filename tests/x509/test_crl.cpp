// CRLs: the openssl-made fixture and the optional parts of the syntax.
#include "certificatelist.h"
#include "x509test.h"

#include <ctime>

namespace {

using namespace x509test;

// strptime's %n matches any run of white space, even none, so date and time may stand apart or
// joined. timegm takes the fields as UTC, which keeps the result independent of the machine's time
// zone.
long isoSeconds(const std::string& text)
{
    struct tm t = {};
    strptime(text.c_str(), "%Y-%m-%d%n%H:%M:%S", &t);
    return static_cast<long>(timegm(&t));
}

// A time that cannot be read is recorded as a failure and comes back as -1. ASSERT cannot be used
// here because it returns without a value.
long seconds(const WexoTime& t)
{
    long s = -1;
    EXPECT_EQ(t.get_value(s), 0);
    return s;
}

TEST(CRLFixture, FieldsAndEntriesReadBackWhatOpensslPrinted)
{
    Bytes der = fixture::readBytes(fixture::path("x509/crl.der"));
    auto crl = decodeWhole<CertificateList>(der, "crl");
    ASSERT_NE(crl, nullptr);
    EXPECT_EQ(fixture::toHex(encode(*crl)), fixture::toHex(der));

    auto expected = fixture::readKeyValues(fixture::path("x509/expected.txt"));
    const TBSCertList& tbs = crl->tbsCertList;
    long version = -1;
    ASSERT_EQ(tbs.version.get_value(version), 0);
    // X.509 numbers its versions from zero, so 1 stands for v2.
    EXPECT_EQ(version, 1);
    EXPECT_EQ(seconds(tbs.thisUpdate), isoSeconds(expected.find("crl.lastUpdate")->second));
    EXPECT_EQ(seconds(tbs.nextUpdate), isoSeconds(expected.find("crl.nextUpdate")->second));

    // cRLNumber 0x1000 among the CRL extensions.
    const x509_Extensions& exts = tbs.crlExtensions.value();
    ASSERT_EQ(exts.get_child_count(), 2);
    auto* number = static_cast<const x509_Extension*>(exts.get_child(1));
    EXPECT_EQ(dotted(number->extnID), "2.5.29.20");
    asn_integer n;
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(number->extnValue.get_value(bytes, length), 0);
    // extnValue is an OCTET STRING whose contents are themselves DER, so the number takes a second
    // decode.
    ASSERT_EQ(decode(n, Bytes(bytes, bytes + length)), 0);
    long value = 0;
    ASSERT_EQ(n.get_value(value), 0);
    EXPECT_EQ(value, std::stol(expected.find("crl.crlNumber")->second, nullptr, 16));

    // crl.revoked=<serial> <date> <entry extension count>
    auto range = expected.equal_range("crl.revoked");
    const RevokedCertificates& entries = tbs.revokedCertificates;
    // The loop below walks both lists in step and takes entries by index, so the counts must agree
    // and the crl.revoked lines must stand in the order of the CRL.
    ASSERT_EQ(entries.get_child_count(), static_cast<int>(std::distance(range.first, range.second)));
    int i = 0;
    for (auto it = range.first; it != range.second; ++it, ++i) {
        std::istringstream line(it->second);
        std::string serial, date;
        int extensions = -1;
        line >> serial >> date >> extensions;
        auto* entry = static_cast<const RevokedCertificate*>(entries.get_child(i));
        EXPECT_EQ(serialHex(entry->userCertificate), serial);
        EXPECT_EQ(seconds(entry->revocationDate), isoSeconds(date)) << serial;
        EXPECT_EQ(entry->crlEntryExtensions->get_child_count(), extensions) << serial;
        // An entry listed with 0 extensions must be absent, not present and empty.
        EXPECT_EQ(entry->crlEntryExtensions->is_present(), extensions > 0) << serial;
    }
    // The entry without extensions is a SEQUENCE of exactly two elements.
    EXPECT_EQ(hexOf(*entries.get_child(0)), "3012" "02010f" "170d3234303730313030303030305a");
}

// thisUpdate 2024-08-01 00:00:00 as a tm.
struct tm crlDate()
{
    struct tm t = {};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 7 give August 2024.
    t.tm_year = 124;
    t.tm_mon = 7;
    t.tm_mday = 1;
    return t;
}

// Sets the algorithm, issuer and thisUpdate and leaves the optional parts untouched. A failed
// ASSERT leaves just this helper; the calling test goes on.
void minimalCRL(TBSCertList& tbs)
{
    const unsigned long sha256rsa[] = {1, 2, 840, 113549, 1, 1, 11};
    ASSERT_EQ(tbs.signature.algorithm.set_value(sha256rsa, 7), 0);
    const std::string name = "/C=DE/CN=CRL";
    r_buffer_t view(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    ASSERT_EQ(tbs.issuer.set_value_IA5(view), 0);
    struct tm t = crlDate();
    ASSERT_EQ(tbs.thisUpdate.set_value(t), 0);
}

TEST(CRLSyntax, OptionalPartsAreWrittenOnlyWhenSet)
{
    TBSCertList tbs;
    minimalCRL(tbs);
    // 0x39 is 57 bytes: 13 for the algorithm, which has no parameters, 29 for the issuer and 15
    // for thisUpdate.
    const std::string minimal =
        "3039" "300b06092a864886f70d01010b" "301b310b3009060355040613024445310c300a0603550403130343524c"
        "170d3234303830313030303030305a";
    EXPECT_EQ(hexOf(tbs), minimal);

    TBSCertList back;
    ASSERT_EQ(decode(back, der(minimal)), 0);
    EXPECT_FALSE(back.version.is_present());
    EXPECT_FALSE(back.nextUpdate.is_present());
    EXPECT_FALSE(back.revokedCertificates.is_present());
    EXPECT_FALSE(back.crlExtensions.is_present());
    EXPECT_EQ(hexOf(back), minimal);

    // version adds the three bytes 020101, so the length grows from 0x39 to 0x3c. The change must
    // show although back was decoded from other bytes.
    ASSERT_EQ(back.version.set_value(1L), 0);
    EXPECT_EQ(hexOf(back).substr(0, 10), "303c020101");

    RevokedCertificate* entry = back.revokedCertificates.add_element();
    ASSERT_EQ(entry->userCertificate.set_value(5L), 0);
    struct tm t = crlDate();
    ASSERT_EQ(entry->revocationDate.set_value(t), 0);
    // The last 44 hex digits are 22 bytes: two headers of 2, the serial with 3 and the date with
    // 15. The list ends the output because back has no extensions.
    EXPECT_EQ(hexOf(back).substr(hexOf(back).size() - 44),
              "3014" "3012" "020105" "170d3234303830313030303030305a");
}

TEST(CRLSyntax, GeneralizedTimeEntriesKeepTheirForm)
{
    // An entry dated 2024 in GeneralizedTime is read and written back as it
    // came; the same date set anew is a UTCTime.
    const std::string entry = "3014020105180f32303234303730313030303030305a";
    RevokedCertificate r;
    ASSERT_EQ(decode(r, der(entry)), 0);
    EXPECT_EQ(hexOf(r), entry);
    struct tm t = {};
    ASSERT_EQ(r.revocationDate.get_value(t), 0);
    // Setting drops the form that was read: the two century digits go, and the entry shrinks from
    // 0x14 to 0x12 bytes.
    ASSERT_EQ(r.revocationDate.set_value(t), 0);
    EXPECT_EQ(hexOf(r), "3012020105170d3234303730313030303030305a");
}

}  // namespace
