// Certificate building without a database: validity periods, serial
// numbers, self-signed certificates and SPKACs, read back by openssl.
#include "../trvcms/tracerecords.h"
#include "certtest.h"
#include "envsetting.h"
#include "kmtest.h"
#include "scratchdir.h"
#include "trvkmcreate.h"
#include "trvkmguard.h"

#include "algorithmidentifier.h"
#include "asn_integer.h"
#include "asn_sequence_of.h"
#include "privatekeyinfo.h"
#include "subjectpublickeyinfo.h"
#include "trvtrace.h"
#include "validity.h"
#include "x509_certificate.h"

#include <climits>
#include <fstream>
#include <sstream>
#include <set>

using namespace kmtest;
using certtest::now;

namespace {

// 64-bit on purpose, so sums such as a date plus 7300 * kDay (630720000 seconds) do not overflow
// an int: several tests look at dates past 2147483647.
const int64_t kDay = 86400;

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// Reads the time back through the library as UTC seconds. A failed read is recorded but does not
// stop the test, so the comparison that follows then fails as well.
int64_t secondsOf(const WexoTime& time)
{
    long seconds = 0;
    EXPECT_EQ(time.get_value(seconds), 0);
    return seconds;
}

// Both bounds go through the library's own setter, so a Validity made here has the form the code
// under test gives its own results.
Validity validityOf(int64_t from, int64_t to)
{
    Validity validity;
    KMCMS_SetWexoTimeValue(from, validity.notBefore);
    KMCMS_SetWexoTimeValue(to, validity.notAfter);
    return validity;
}

// The content octets alone, without tag and length, so the comparisons see sign and padding bytes
// exactly as they would be encoded. The bytes are copied because the pointer belongs to the
// integer.
Bytes contentsOf(const asn_integer& integer)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(integer.get_value(bytes, length), 0);
    return Bytes(bytes, bytes + length);
}

// The subject is copied into a name of its own because the decoded certificate is gone once this
// function returns.
asn_x500name nameOf(const std::string& fixtureCertificate)
{
    x509_certificate certificate;
    decode(data(fixtureCertificate), certificate);
    asn_x500name name;
    KMCMS_CopyObject(certificate.tbsCertificate.subject, name);
    return name;
}

class Certificates : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a library that did
    // not initialise.
    void SetUp() override { ASSERT_EQ(TRVKM_Init(), 0); }
};

// Without an issuer, notBefore is one day before now and notAfter the given number of days after
// now. Zero days stands for a year of 365.
TEST_F(Certificates, ValidityWithoutIssuer)
{
    // The period is UTC whatever the zone.
    for (const char* zone : {"UTC", "America/New_York"}) {
        trvtest::EnvSetting tz("TZ", zone);
        for (const auto& [days, span] : {std::make_pair(10u, 10 * kDay), std::make_pair(0u, 365 * kDay),
                                         std::make_pair(7300u, 7300 * kDay)}) {
            // The clock is read on both sides of the call, so the bounds below hold even if the
            // second changes in between.
            const int64_t before = now();
            Validity validity;
            KMCMS_MakeCertificateValidity(days, validity);
            const int64_t after = now();
            EXPECT_GE(secondsOf(validity.notBefore), before - kDay) << zone << " " << days;
            EXPECT_LE(secondsOf(validity.notBefore), after - kDay) << zone << " " << days;
            // The length does not depend on the clock, so it is checked exactly. For 10 days it is
            // 11 * 86400 = 950400 seconds, as the backdated day comes on top.
            EXPECT_EQ(secondsOf(validity.notAfter) - secondsOf(validity.notBefore), span + kDay) << zone;
        }
    }
}

// The period must lie within the issuer's. A start that is not later than the issuer's moves to
// one second after it. With zero days the year is cut to one second before the issuer's end, while
// an explicit number of days that overshoots is refused.
TEST_F(Certificates, ValidityWithinIssuer)
{
    const int64_t at = 1798300800;  // 2026-12-27 00:00:00 UTC
    const int64_t year2100 = 4102444800;
    // from and to are compared only when rc is 0, so the refused cases leave them at 0. Code 40 is
    // a period reaching past the issuer's end, code 39 an issuer not valid at the given moment.
    // Both ends of the issuer's period still count as valid: starting or ending at this very
    // second passes, one second further gives 39.
    struct Case {
        const char* name;
        int64_t issuerFrom, issuerTo;
        unsigned int days;
        int rc;
        int64_t from, to;
    } cases[] = {
        {"year clamped to a CA ending in 30 days", at - 10 * kDay, at + 30 * kDay, 0, 0, at - kDay,
         at + 30 * kDay - 1},
        {"CA started two hours ago", at - 7200, at + 100 * kDay, 10, 0, at - 7200 + 1, at + 10 * kDay},
        {"CA started exactly a day ago", at - kDay, at + 100 * kDay, 1, 0, at - kDay + 1, at + kDay},
        {"days ending on the CA's last second", at - 10 * kDay, at + 30 * kDay, 30, 0, at - kDay, at + 30 * kDay},
        {"sixty days from a CA ending in 30", at - 10 * kDay, at + 30 * kDay, 60, 40, 0, 0},
        {"CA starting at this second", at, at + 30 * kDay, 1, 0, at + 1, at + kDay},
        {"CA ending at this second", at - 10 * kDay, at, 0, 0, at - kDay, at - 1},
        {"CA not yet valid", at + 1, at + 30 * kDay, 1, 39, 0, 0},
        {"CA expired", at - 30 * kDay, at - 1, 1, 39, 0, 0},
        {"twenty years past 2038", at - 10 * kDay, year2100, 7300, 0, at - kDay, at + 7300 * kDay},
    };
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        // The same table must hold in both zones: a conversion through local time would shift the
        // results by the zone's offset.
        trvtest::EnvSetting tz("TZ", zone);
        for (const Case& c : cases) {
            const Validity issuer = validityOf(c.issuerFrom, c.issuerTo);
            Validity made;
            // The lambda itself only returns 0, so any other code is an error that left the call
            // and was turned into a return code by the guard.
            const int rc = KMCMS_Guarded([&] {
                // This variant takes the current time as an argument, which lets the table state
                // its results to the second.
                KMCMS_MakeCertificateValidityAt(at, c.days, issuer, made);
                return 0;
            });
            ASSERT_EQ(rc, c.rc) << c.name << " " << zone;
            if (rc != 0)
                continue;
            EXPECT_EQ(secondsOf(made.notBefore), c.from) << c.name << " " << zone;
            EXPECT_EQ(secondsOf(made.notAfter), c.to) << c.name << " " << zone;
        }
    }
    // Makes sure the last case really leaves the 32-bit range: 1798300800 + 630720000 =
    // 2429020800, above 2147483647.
    EXPECT_GT(at + 7300 * kDay, int64_t(INT_MAX));
}

// The same inputs as the case of sixty days from a CA ending in 30. Here the trace line that goes
// with the refusal is checked as well.
TEST_F(Certificates, RestrictedValidityTraceLine)
{
    const int64_t at = 1798300800;
    const Validity issuer = validityOf(at - 10 * kDay, at + 30 * kDay);
    trvtest::ScratchDir dir;
    TRVTrace trace(0, TRVTRACE_DSK, TRVTRACE_MESSAGE, dir.file("trace").c_str(), 1 << 20, 1);
    // The default trace is global and the replacement lives on this stack, so the old pointer must
    // be back before the test ends. Nothing between the swap and the restore may return early,
    // which is why rc is only checked afterwards.
    TRVTrace* saved = TRVTrace::s_defaultTracePtr;
    TRVTrace::s_defaultTracePtr = &trace;
    Validity made;
    const int rc = KMCMS_Guarded([&] {
        KMCMS_MakeCertificateValidityAt(at, 60, issuer, made);
        return 0;
    });
    TRVTrace::s_defaultTracePtr = saved;
    // Tracing stops before the file is read, so the records below are the complete output.
    trace.turnOff();
    EXPECT_EQ(rc, TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD);
    std::vector<std::string> messages;
    // Filtering by level and source keeps records of other kinds from upsetting the comparison,
    // which wants exactly one message.
    for (const auto& r : readTraceRecords(dir.file("trace")))
        if (r.level == TRVTRACE_MESSAGE && r.source == "./trvkmlib/src/trvkmcms")
            messages.push_back(r.message);
    // The line gives the issuer's bounds first and then the period as asked for, not a clamped
    // one. Its end is at + 60 days = 1803484800, beyond the issuer's 1800892800.
    const std::string expected = "KMCMS_MakeValidity: restrict validity from " + std::to_string(at - 10 * kDay) +
                                 " to " + std::to_string(at + 30 * kDay) + ", issued from " +
                                 std::to_string(at - kDay) + ", to " + std::to_string(at + 60 * kDay);
    EXPECT_EQ(messages, std::vector<std::string>({expected}));
}

// Text counts as hexadecimal only with the 0x prefix followed by a non-empty, even number of hex
// digits. Anything else is taken character by character, prefix included: 0x1ff gives five bytes,
// not two. Either way at most 64 bytes are kept.
TEST_F(Certificates, SerialFromText)
{
    // 140 digits make 70 bytes, six more than a serial keeps.
    const std::string hex70 = "0x" + std::string(140, 'a');
    const std::string text100(100, 's');
    struct Case {
        const char* name;
        std::string text;
        Bytes expected;
    } cases[] = {
        {"hex pairs", "0x01ff", {0x01, 0xFF}},
        {"upper-case hex", "0xABcd", {0xAB, 0xCD}},
        {"a leading zero pair stays", "0x00ff", {0x00, 0xFF}},
        {"a negative serial stays", "0x80", {0x80}},
        {"odd length", "0x1ff", {'0', 'x', '1', 'f', 'f'}},
        {"no prefix", "01ff", {'0', '1', 'f', 'f'}},
        {"prefix alone", "0x", {'0', 'x'}},
        {"not hexadecimal", "0xzz", {'0', 'x', 'z', 'z'}},
        {"half a pair hexadecimal", "0x1g", {'0', 'x', '1', 'g'}},
        {"hex cut to 64 bytes", hex70, Bytes(64, 0xAA)},
        {"text cut to 64 bytes", text100, Bytes(64, 's')},
        {"decimal digits as characters", "12345", {'1', '2', '3', '4', '5'}},
    };
    for (const Case& c : cases) {
        asn_integer serial;
        ASSERT_EQ(KMCMS_Guarded([&] {
                      KMCMS_MakeSerialFromText(c.text.c_str(), serial);
                      return 0;
                  }),
                  0)
            << c.name;
        // Nothing is normalised: a leading 00 is not dropped, and 80, which reads as a negative
        // INTEGER, gets no 00 in front.
        EXPECT_EQ(contentsOf(serial), c.expected) << c.name;
    }
}

// Bytes are used as given and cut to 64, also when they read as a negative number. The one serial
// object is reused, so each call must replace the former contents entirely.
TEST_F(Certificates, SerialFromBytes)
{
    const Bytes hundred(100, 0x5A);
    asn_integer serial;
    KMCMS_MakeSerialFromBytes(hundred.data(), 100, serial);
    EXPECT_EQ(contentsOf(serial), Bytes(64, 0x5A));
    const Bytes negative = {0xFF, 0x01};
    KMCMS_MakeSerialFromBytes(negative.data(), 2, serial);
    EXPECT_EQ(contentsOf(serial), negative);
    // A length of zero asks for a generated serial even though the pointer is not null, hence 8
    // bytes.
    KMCMS_MakeSerialFromBytes(negative.data(), 0, serial);
    EXPECT_EQ(contentsOf(serial).size(), 8u);
}

TEST_F(Certificates, RandomSerialsArePositive)
{
    // Every way of asking for none gives 8 bytes whose first is 01xxxxxx.
    std::set<Bytes> seen;
    // The serials are gathered in one SEQUENCE so that openssl has to run only once for all
    // thousand.
    asn_sequence_of<asn_integer> all;
    for (int i = 0; i < 1000; ++i) {
        asn_integer serial;
        if (i % 3 == 0)
            KMCMS_MakeSerialFromText(nullptr, serial);
        else if (i % 3 == 1)
            KMCMS_MakeSerialFromText("", serial);
        else
            KMCMS_MakeSerialFromBytes(nullptr, 0, serial);
        const Bytes bytes = contentsOf(serial);
        ASSERT_EQ(bytes.size(), 8u);
        // The clear top bit makes the number positive, and the set second bit keeps the first byte
        // from being zero. The value therefore always takes 8 bytes in DER, its first byte from
        // 0x40 to 0x7F.
        ASSERT_EQ(bytes[0] & 0xC0, 0x40) << i;
        seen.insert(bytes);
        KMCMS_CopyObject(serial, *all.add_element());
    }
    // With the other 62 bits random, the chance of any two among a thousand being equal is about 1
    // in 10^13, so a repeat means a broken generator rather than bad luck.
    EXPECT_EQ(seen.size(), 1000u);
    // openssl reads every one as a positive 8-byte value.
    const CommandResult parsed = runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-inform", "DER"}, derOf(all));
    std::istringstream lines(std::string(parsed.out.begin(), parsed.out.end()));
    int integers = 0;
    for (std::string line; std::getline(lines, line);) {
        // openssl pads the type name to 18 columns before the colon, so the value starts 19
        // characters after the match. The line of the enclosing SEQUENCE does not match and is
        // skipped.
        const size_t at = line.find("INTEGER           :");
        if (at == std::string::npos)
            continue;
        const std::string value = line.substr(at + 19);
        // Eight bytes print as 16 hex digits. A minus sign or a padding byte would change the
        // length or the first digit.
        EXPECT_EQ(value.size(), 16u) << line;
        EXPECT_TRUE(value[0] >= '4' && value[0] <= '7') << line;
        ++integers;
    }
    // Guards against a change in openssl's output format, under which no line would match and the
    // checks in the loop would never run.
    EXPECT_EQ(integers, 1000);
}

// Values must come out in the shortest two's complement form. 128 needs a 00 in front because 80
// alone means -128, and -129 takes FF 7F as it no longer fits one byte. 2^31 takes five bytes for
// the same reason as 128.
TEST_F(Certificates, IntegerValues)
{
    struct Case {
        int64_t value;
        Bytes expected;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x00, 0x80}},
        {-1, {0xFF}},
        {-128, {0x80}},
        {-129, {0xFF, 0x7F}},
        {1798300800, {0x6B, 0x2F, 0xE4, 0x80}},
        {int64_t(1) << 31, {0x00, 0x80, 0x00, 0x00, 0x00}},
        {INT64_MAX, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        asn_integer integer;
        KMCMS_SetIntegerValue(c.value, integer);
        EXPECT_EQ(contentsOf(integer), c.expected) << c.value;
    }
}

// A self-signed certificate made now, with its private key's DER.
struct SelfSigned {
    // Stays -1 if the guarded call was never made, so it cannot pass for success.
    int rc = -1;
    Bytes certificate;
    Bytes privateKey;
    // Clock readings just before and just after the making, between which the certificate's own
    // time must fall.
    int64_t before = 0;
    int64_t after = 0;
};

// The version is the encoded number, one less than the printed one: 0 is version 1 and 2 is
// version 3. On failure rc holds the code and both byte vectors stay empty.
SelfSigned makeSelfSigned(TRVKM_X509CERT_VERSION version, unsigned int days, unsigned int keySize = 1024)
{
    SelfSigned made;
    const asn_x500name subject = nameOf("cert.der");
    made.before = now();
    made.rc = KMCMS_Guarded([&] {
        TRVBuffer certificate, privateKey;
        KMCMS_MakeSelfSignedCert(version, keySize, subject, days, nullptr, 0, certificate, privateKey);
        // Copied inside the lambda because the two buffers end with it.
        made.certificate.assign(certificate.getValue(), certificate.getValue() + certificate.getLength());
        made.privateKey.assign(privateKey.getValue(), privateKey.getValue() + privateKey.getLength());
        return 0;
    });
    made.after = now();
    return made;
}

TEST_F(Certificates, SelfSignedVersionOneForTenDays)
{
    const SelfSigned made = makeSelfSigned(0, 10);
    ASSERT_EQ(made.rc, 0);
    const std::string text = certtest::x509(made.certificate, {"-text"});
    EXPECT_NE(text.find("Version: 1 (0x0)"), std::string::npos) << text;
    // DER leaves the default version out: the serial comes first.
    const CommandResult parsed = runCommand({TRV_OPENSSL_COMMAND, "asn1parse", "-inform", "DER"}, made.certificate);
    const std::string elements(parsed.out.begin(), parsed.out.end());
    // Depth 2 is directly inside the part that is signed, and a version would sit deeper, within
    // its context tag. The length of 4 holds because the serial is a time in seconds, which fits
    // four bytes up to 2147483647.
    EXPECT_NE(elements.find("d=2  hl=2 l=   4 prim: INTEGER"), std::string::npos) << elements;
    EXPECT_EQ(elements.find("cont [ 0 ]"), std::string::npos) << elements;
    EXPECT_NE(text.find("Signature Algorithm: md5WithRSAEncryption"), std::string::npos) << text;
    EXPECT_EQ(text.find("X509v3"), std::string::npos) << text;
    EXPECT_NE(text.find("Public-Key: (1024 bit)"), std::string::npos) << text;
    const std::string names = certtest::x509(made.certificate, {"-subject", "-issuer"});
    EXPECT_EQ(certtest::field(names, "subject"), "C = US, O = Test, CN = trvkm fixture");
    EXPECT_EQ(certtest::field(names, "issuer"), certtest::field(names, "subject"));
    // The serial is the creation time.
    const std::string serial = certtest::field(certtest::x509(made.certificate, {"-serial"}), "serial");
    // openssl prints the serial in hexadecimal, hence base 16.
    const int64_t created = std::stoll(serial, nullptr, 16);
    EXPECT_GE(created, made.before);
    EXPECT_LE(created, made.after);
    // Two seconds of tolerance, because the serial and the period need not come from the same
    // reading of the clock.
    EXPECT_NEAR(double(certtest::notBefore(made.certificate)), double(created - kDay), 2);
    EXPECT_NEAR(double(certtest::notAfter(made.certificate)), double(created + 10 * kDay), 2);
    // It verifies under its own key, and the private key is that key's.
    trvtest::ScratchDir dir;
    const std::string pemFile = dir.file("self.pem");
    {
        std::ofstream out(pemFile);
        out << certtest::pem(made.certificate);
    }
    // The one file is both trust anchor and certificate to check, so the signature has to match
    // the key inside the certificate itself.
    EXPECT_EQ(certtest::run({"verify", "-CAfile", pemFile, pemFile}, {}, true), pemFile + ": OK\n");
    // Both commands print the public key as PEM, once derived from the private key and once taken
    // from the certificate, so equal text means a matching pair.
    EXPECT_EQ(certtest::run({"pkey", "-inform", "DER", "-pubout"}, made.privateKey),
              certtest::run({"x509", "-inform", "DER", "-noout", "-pubkey"}, made.certificate));
}

// Covers the limits: version numbers 0 to 2 pass and 3 is refused, 7300 days pass and 7301 are
// refused. Most of the keys here have 512 bits, which keeps their generation quick.
TEST_F(Certificates, SelfSignedVersionsAndPeriods)
{
    const SelfSigned v3 = makeSelfSigned(2, 7300, 512);
    ASSERT_EQ(v3.rc, 0);
    const std::string text = certtest::x509(v3.certificate, {"-text"});
    EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("X509v3"), std::string::npos) << text;
    // Twenty years on, past 2038.
    const int64_t end = certtest::notAfter(v3.certificate);
    EXPECT_GE(end, v3.before + 7300 * kDay);
    EXPECT_LE(end, v3.after + 7300 * kDay);
    // 7300 days are 630720000 seconds, so this holds for any clock later than 1516763647.
    EXPECT_GT(end, int64_t(INT_MAX));

    EXPECT_EQ(makeSelfSigned(1, 1, 512).rc, 0);
    EXPECT_EQ(makeSelfSigned(3, 10, 512).rc, TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION);
    EXPECT_EQ(makeSelfSigned(0, 7301, 512).rc, TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE);
}

TEST_F(Certificates, CertificateSignedByAnotherKey)
{
    // A certificate for the fixture key's subject, signed by the fixture
    // key, within a validity handed in as DER: openssl checks the signature.
    PrivateKeyInfo issuerKey(ASN_SENSITIVE);
    // The key and cert.der must belong together: the signature made with this key is later
    // verified against that certificate.
    decode(data("key.p8"), issuerKey);
    x509_certificate issuer;
    decode(data("cert.der"), issuer);
    AlgorithmIdentifier algorithm;
    KMCMS_MakeSignatureAlgorithm(algorithm);
    EXPECT_EQ(fixture::toHex(derOf(algorithm)), "300d06092a864886f70d0101040500");
    asn_integer serial;
    KMCMS_MakeSerialFromText("0x0102", serial);
    // Starts later than a day ago and ends sooner than a year from now, so the default period is
    // clamped on both sides.
    const Validity bounds = validityOf(now() - 7200, now() + 30 * kDay);
    x509_certificate made;
    ASSERT_EQ(KMCMS_Guarded([&] {
                  // The third argument is the issuer's name and the fourth the subject's. They
                  // differ, so the result is not self-signed and openssl has to look up its issuer
                  // in the CA file. Zero days again asks for the year that gets clamped.
                  KMCMS_MakeCertificate(0, serial, issuer.tbsCertificate.subject, nameOf("rec-v1.der"), 0,
                                        TRVASNUtility::getDEREncoding(bounds), TRVBuffer(), issuerKey,
                                        issuer.tbsCertificate.subjectPublicKeyInfo, algorithm, made);
                  return 0;
              }),
              0);
    const Bytes der = derOf(made);
    EXPECT_EQ(certtest::field(certtest::x509(der, {"-serial"}), "serial"), "0102");
    // One second inside the bounds on either side, the same rule as in the table of
    // ValidityWithinIssuer.
    EXPECT_EQ(certtest::notBefore(der), secondsOf(bounds.notBefore) + 1);
    EXPECT_EQ(certtest::notAfter(der), secondsOf(bounds.notAfter) - 1);
    trvtest::ScratchDir dir;
    const std::string ca = dir.file("ca.pem");
    {
        std::ofstream out(ca);
        out << certtest::pem(data("cert.der"));
    }
    const std::string leaf = certtest::pem(der);
    // The leaf goes in through standard input, which is why openssl names it stdin in its answer.
    EXPECT_EQ(certtest::run({"verify", "-CAfile", ca}, Bytes(leaf.begin(), leaf.end()), true), "stdin: OK\n");
}

// The key, the challenge and the signature each come back as separate memory that the caller
// releases with TRVKM_Free.
TEST_F(Certificates, SignedPublicKeyAndChallenge)
{
    const Bytes spkac = data("spkac.der");
    unsigned char* key = nullptr;
    unsigned int keyLength = 0;
    char* challenge = nullptr;
    unsigned char* signature = nullptr;
    unsigned int signatureLength = 0;
    ASSERT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(spkac.data(), unsigned(spkac.size()), &key, &keyLength,
                                                      &challenge, &signature, &signatureLength),
              0);
    EXPECT_EQ(Bytes(key, key + keyLength), data("spkac-pub.der"));
    EXPECT_STREQ(challenge, "hello");
    EXPECT_EQ(Bytes(signature, signature + signatureLength), data("spkac-sig.bin"));
    TRVKM_Free(key);
    TRVKM_Free(challenge);
    TRVKM_Free(signature);

    // A signature of 1020 bits gives its 127 whole bytes.
    Bytes partial = spkac;
    // Confirms the offset before the byte is patched: if the fixture is ever regenerated with
    // another layout, the test stops here instead of damaging some other field.
    ASSERT_EQ(partial[194], 0x00);  // the signature's unused-bits count
    // Four unused bits leave 1024 - 4 = 1020 bits, that is 127 whole bytes and half of another.
    // The half byte is dropped, hence the end() - 1 below.
    partial[194] = 0x04;
    // Outputs passed as null are skipped, so the signature can be had alone.
    ASSERT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(partial.data(), unsigned(partial.size()), nullptr, nullptr,
                                                      nullptr, &signature, &signatureLength),
              0);
    const Bytes whole = data("spkac-sig.bin");
    EXPECT_EQ(Bytes(signature, signature + signatureLength), Bytes(whole.begin(), whole.end() - 1));
    TRVKM_Free(signature);

    // Only what is asked for: a data pointer without its length asks for
    // nothing.
    challenge = nullptr;
    // Any address that is not null will do as a marker. It is neither read nor freed, only
    // compared afterwards to show that key was left alone.
    key = reinterpret_cast<unsigned char*>(&keyLength);
    ASSERT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(spkac.data(), unsigned(spkac.size()), &key, nullptr,
                                                      &challenge, nullptr, nullptr),
              0);
    EXPECT_EQ(key, reinterpret_cast<unsigned char*>(&keyLength));
    EXPECT_STREQ(challenge, "hello");
    TRVKM_Free(challenge);
}

TEST_F(Certificates, MalformedSignedPublicKeyAndChallenge)
{
    const Bytes whole = data("spkac.der");
    // Ten bytes short, so the lengths in the headers point past the end of the data.
    const Bytes cut(whole.begin(), whole.end() - 10);
    Bytes noChallenge = data("spkac.der");
    noChallenge[169] = 0x0C;  // the IA5String made a UTF8String
    // The last two are an empty SEQUENCE and an OCTET STRING where a SEQUENCE belongs.
    for (const Bytes& bad : {cut, noChallenge, Bytes{0x30, 0x00}, Bytes{0x04, 0x01, 0x00}}) {
        // Every output starts out non-null or non-zero, so the checks below prove that a failing
        // call clears them all. A caller may thus free them without first looking at the result.
        unsigned char sentinel = 0;
        unsigned char* key = &sentinel;
        unsigned int keyLength = 7;
        char* challenge = reinterpret_cast<char*>(&sentinel);
        unsigned char* signature = &sentinel;
        unsigned int signatureLength = 7;
        const int rc = TRVKM_DecodeSignedPublicKeyAndChallenge(bad.data(), unsigned(bad.size()), &key, &keyLength,
                                                               &challenge, &signature, &signatureLength);
        EXPECT_TRUE(rc == TRVKM_ERR_ASN || rc == TRVKM_ERR_ASN_PARAMETER) << rc;
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(keyLength, 0u);
        EXPECT_EQ(challenge, nullptr);
        EXPECT_EQ(signature, nullptr);
        EXPECT_EQ(signatureLength, 0u);
    }
    // A null pointer with a length and a valid pointer with length zero are both refused as
    // missing input, before any decoding error can arise.
    EXPECT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(nullptr, 5, nullptr, nullptr, nullptr, nullptr, nullptr),
              TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(whole.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              TRVKM_ERR_NULL_PARAMETER);
}

}  // namespace
