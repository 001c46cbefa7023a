// Certificates issued from requests and SPKACs by a key of the database,
// verified by openssl.
#include "createtest.h"

using namespace createtest;

namespace {

// Checks one certificate in several ways: openssl verifies its chain from the file, the file is
// compared with the bytes handed out, and then the name, serial, key and dates are read back from
// those bytes.
TEST_F(Creating, IssuedFromAnOpensslRequest)
{
    // A fatal assertion inside a helper ends only the helper. The macro ends the test as well, so
    // it does not go on without a CA.
    ASSERT_NO_FATAL_FAILURE(makeCA("ca"));
    const std::string caFile = writePem("ca.pem", certificateOf("ca"));
    const Bytes request = opensslRequest();
    const std::string issuedFile = dir.file("issued.pem");
    Bytes issued;
    // The serial is hexadecimal text because of its prefix: 0x01ff is stored as the two bytes 01
    // FF.
    ASSERT_EQ(issue(request, "ca", "0x01ff", 5, &issued, issuedFile), 0);
    EXPECT_EQ(certtest::run({"verify", "-CAfile", caFile, issuedFile}, {}, true), issuedFile + ": OK\n");
    const CommandResult read = runCommand(openssl({"x509", "-in", issuedFile, "-outform", "DER"}));
    EXPECT_EQ(read.out, issued);
    const std::string names = certtest::x509(issued, {"-subject", "-issuer", "-serial"});
    EXPECT_EQ(certtest::field(names, "subject"), "C = US, O = Acme, CN = leaf");
    EXPECT_EQ(certtest::field(names, "issuer"), "C = US, O = TRV Tests, CN = CA ca");
    EXPECT_EQ(certtest::field(names, "serial"), "01FF");
    // Proves that the key was taken from the request, since key.pem is not the key of the CA.
    EXPECT_EQ(certtest::x509(issued, {"-pubkey"}),
              certtest::run({"pkey", "-in", fixture::path("trvkmlib/key.pem"), "-pubout"}));
    const std::string text = certtest::x509(issued, {"-text"});
    EXPECT_NE(text.find("Signature Algorithm: md5WithRSAEncryption"), std::string::npos);
    EXPECT_EQ(text.find("X509v3"), std::string::npos);
    // Compared within two seconds, because the clock is read again after the certificate was
    // issued.
    EXPECT_NEAR(double(certtest::notBefore(issued)), double(now() - kDay), 2);
    EXPECT_NEAR(double(certtest::notAfter(issued)), double(now() + 5 * kDay), 2);
    // Issued certificates are not stored.
    EXPECT_EQ(keyCount(), 1u);
}

TEST_F(Creating, VersionThreeIssuerWithoutBasicConstraints)
{
    // openssl wants basic constraints in a version 3 CA certificate
    // (X509_V_ERR_INVALID_CA, 79); the library accepts the CA it made.
    ASSERT_NO_FATAL_FAILURE(makeCA("ca3", 0, 2));
    const std::string caFile = writePem("ca3.pem", certificateOf("ca3"));
    const std::string issuedFile = dir.file("issued.pem");
    ASSERT_EQ(issue(opensslRequest(), "ca3", nullptr, 5, nullptr, issuedFile, 2), 0);
    const std::string verdict = certtest::run({"verify", "-CAfile", caFile, issuedFile}, {}, true);
    // At depth 1 openssl is looking at the issuer, so the leaf itself is not what it rejects.
    EXPECT_NE(verdict.find("error 79 at 1 depth lookup: invalid CA certificate"), std::string::npos) << verdict;
}

TEST_F(Creating, IssuedWithinTheIssuersValidity)
{
    const int64_t start = now();
    // Two hours back and 30 days on: too short at both ends for a certificate that would begin a
    // day ago and last a year.
    storeCA("short", start - 7200, start + 30 * kDay);
    const Bytes ca = certificateOf("short");
    ASSERT_EQ(certtest::notBefore(ca), start - 7200);
    ASSERT_EQ(certtest::notAfter(ca), start + 30 * kDay);
    const Bytes request = opensslRequest();
    Bytes issued;
    // 0 days: a year, shortened to end a second before the CA; it starts a
    // second after the CA, which began less than a day ago.
    ASSERT_EQ(issue(request, "short", nullptr, 0, &issued), 0);
    EXPECT_EQ(certtest::notBefore(issued), start - 7200 + 1);
    // A year from now would be start + 365 days, past the CA's end, so the period stops at start +
    // 2,592,000 - 1.
    EXPECT_EQ(certtest::notAfter(issued), start + 30 * kDay - 1);
    const std::string caFile = writePem("short.pem", ca);
    const std::string leaf = certtest::pem(issued);
    EXPECT_EQ(certtest::run({"verify", "-CAfile", caFile}, Bytes(leaf.begin(), leaf.end()), true), "stdin: OK\n");
    // Days that outlast the CA are refused.
    EXPECT_EQ(issue(request, "short", nullptr, 60, &issued), TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD);
    // The variable still held the certificate issued above; a refusal must leave it empty.
    EXPECT_TRUE(issued.empty());
}

TEST_F(Creating, RandomSerialsOfIssuedCertificates)
{
    // Made the default key, since the calls below name no issuer.
    ASSERT_NO_FATAL_FAILURE(makeCA("ca", 1));
    const Bytes request = opensslRequest();
    for (const char* serial : {static_cast<const char*>(nullptr), ""}) {
        for (int i = 0; i < 5; ++i) {
            Bytes issued;
            // Without a label the default key issues.
            ASSERT_EQ(issue(request, nullptr, serial, 1, &issued), 0);
            const std::string hex = certtest::field(certtest::x509(issued, {"-serial"}), "serial");
            // Eight bytes in hex. With the first digit between 4 and 7 the leading byte lies
            // between 40 and 7F, so the number is positive and always has its full length.
            ASSERT_EQ(hex.size(), 16u) << hex;
            EXPECT_LT(hex[0], '8') << hex;
            EXPECT_GE(hex[0], '4') << hex;
        }
    }
}

TEST_F(Creating, IssuedForASignedPublicKeyAndChallenge)
{
    ASSERT_NO_FATAL_FAILURE(makeCA("ca"));
    const Bytes spkac = data("spkac.der");
    unsigned char* key = nullptr;
    unsigned int keyLength = 0;
    ASSERT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(spkac.data(), unsigned(spkac.size()), &key, &keyLength,
                                                      nullptr, nullptr, nullptr),
              0);
    // A hundred bytes counting up from 1, of which the certificate is expected to keep the first
    // 64, that is 01 to 40 in hex.
    Bytes serial(100);
    for (size_t i = 0; i < serial.size(); ++i)
        serial[i] = static_cast<unsigned char>(i + 1);
    const Subject subject("browser user", "Acme");
    unsigned char* der = nullptr;
    unsigned int length = 0;
    const int rc = TRVKM_IssueCertWithSubjectInfo(handle, &subject.item, key, keyLength, "ca", 0, serial.data(),
                                                  unsigned(serial.size()), 3, nullptr, 0, &der, &length);
    TRVKM_Free(key);
    ASSERT_EQ(rc, 0);
    const Bytes issued(der, der + length);
    TRVKM_Free(der);
    // openssl breaks a long serial's line with a backslash.
    std::string names = certtest::x509(issued, {"-subject", "-serial"});
    // Removes the backslash and the line feed together until none are left, so "3F\", a line break
    // and "40" become "3F40". Without this the 128 digits of the serial would not stand on one
    // line for the comparison.
    for (size_t at; (at = names.find("\\\n")) != std::string::npos;)
        names.erase(at, 2);
    EXPECT_EQ(certtest::field(names, "subject"), "C = US, O = Acme, CN = browser user");
    std::string firstSixtyFour = fixture::toHex(Bytes(serial.begin(), serial.begin() + 64));
    for (char& c : firstSixtyFour)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Compared in upper case, as openssl prints serials.
    EXPECT_EQ(certtest::field(names, "serial"), firstSixtyFour);
    EXPECT_EQ(certtest::x509(issued, {"-pubkey"}),
              certtest::run({"pkey", "-pubin", "-inform", "DER", "-pubout"}, data("spkac-pub.der")));
    const std::string caFile = writePem("ca.pem", certificateOf("ca"));
    const std::string leaf = certtest::pem(issued);
    EXPECT_EQ(certtest::run({"verify", "-CAfile", caFile}, Bytes(leaf.begin(), leaf.end()), true), "stdin: OK\n");
}

TEST_F(Creating, IssueRefusals)
{
    // Not made the default, so the row that names no issuer finds no key to sign with.
    ASSERT_NO_FATAL_FAILURE(makeCA("ca"));
    {
        // A certificate without its key cannot issue.
        x509_certificate certificate;
        decode(data("cert.der"), certificate);
        TRVASNLabelString label;
        KMCMS_ConvertToTRVASNLabelString("cert only", label);
        TRVASNKeyRecord made;
        KMCMS_BuildKeyRecord(certificate, label, made, 1, 0);
        KMCMSDBEntryHold hold(handle);
        hold.manager()->insertKey(made);
    }
    const Bytes request = opensslRequest();
    const std::string keep = dir.file("keep.pem");
    // The contents are put there first, so that a refused call which had already opened the file
    // would be noticed.
    writeText(keep, "what was there\n");
    Bytes cut = request;
    cut.resize(cut.size() / 2);
    // A marker that is not null and is never read through. It shows whether a call reset its
    // output.
    unsigned char* der = reinterpret_cast<unsigned char*>(&cut);
    unsigned int length = 5;
    struct Case {
        const char* name;
        TRVKM_DB_HANDLE handle;
        const Bytes* request;
        const char* issuer;
        TRVKM_X509CERT_VERSION version;
        unsigned int days;
        const char* file;
        unsigned char** data;
        unsigned int* length;
        int rc;
        // Checked only where true. The false rows are refused on their arguments, and the loop
        // does not look at their outputs.
        bool cleared;  // the data outputs were reset
    } cases[] = {
        {"no default key", handle, &request, nullptr, 0, 5, keep.c_str(), &der, &length,
         TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL, true},
        {"issuer without key", handle, &request, "cert only", 0, 5, keep.c_str(), &der, &length,
         TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL, true},
        {"unknown issuer", handle, &request, "nobody", 0, 5, keep.c_str(), &der, &length,
         TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL, true},
        {"version 3", handle, &request, "ca", 3, 5, keep.c_str(), &der, &length,
         TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION, false},
        {"7301 days", handle, &request, "ca", 0, 7301, keep.c_str(), &der, &length,
         TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE, false},
        {"outlasting the CA", handle, &request, "ca", 0, 11, keep.c_str(), &der, &length,
         TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD, true},
        {"malformed request", handle, &cut, "ca", 0, 5, keep.c_str(), &der, &length, TRVKM_ERR_ASN, true},
        {"no request", handle, nullptr, "ca", 0, 5, keep.c_str(), &der, &length, TRVKM_ERR_NULL_PARAMETER, false},
        {"no output", handle, &request, "ca", 0, 5, nullptr, nullptr, nullptr, TRVKM_ERR_NULL_PARAMETER, false},
        {"data without length", handle, &request, "ca", 0, 5, nullptr, &der, nullptr, TRVKM_ERR_NULL_PARAMETER, false},
        {"no handle", 0, &request, "ca", 0, 5, keep.c_str(), &der, &length, TRVKM_ERR_INVALID_DB_HANDLE, false},
        {"unknown handle", handle + 1, &request, "ca", 0, 5, keep.c_str(), &der, &length,
         TRVKM_ERR_INVALID_DB_HANDLE, true},
    };
    for (const Case& c : cases) {
        const unsigned char* bytes = c.request != nullptr ? c.request->data() : nullptr;
        const unsigned int size = c.request != nullptr ? unsigned(c.request->size()) : 0;
        EXPECT_EQ(TRVKM_IssueCert(c.handle, bytes, size, c.issuer, c.version, nullptr, c.days, c.file, 1, c.data,
                                  c.length),
                  c.rc)
            << c.name;
        EXPECT_EQ(textOf(keep), "what was there\n") << c.name;
        if (c.cleared) {
            EXPECT_EQ(der, nullptr) << c.name;
            EXPECT_EQ(length, 0u) << c.name;
        }
        // Puts the markers back after each row, so that the nulls of one refusal cannot pass for
        // those of the next.
        der = reinterpret_cast<unsigned char*>(&cut);
        length = 5;
    }
}

// Covers the route where the caller gives subject and key separately instead of a request. No
// issuer is named, so each row depends on the CA being the default key.
TEST_F(Creating, IssueWithSubjectInfoRefusals)
{
    ASSERT_NO_FATAL_FAILURE(makeCA("ca", 1));
    const Bytes key = data("spkac-pub.der");
    const Subject subject("someone");
    struct Case {
        const char* name;
        const TRVKM_DNItem* subject;
        // Held by value, so a row can carry a shortened copy of its own. An empty key is passed to
        // the call as a null pointer. The first 20 bytes of a valid key keep a header that
        // promises more than follows, which is why that row expects an ASN.1 error.
        Bytes key;
        unsigned int days;
        TRVKM_X509CERT_VERSION version;
        int rc;
    } cases[] = {
        {"no subject", nullptr, key, 5, 0, TRVKM_ERR_NULL_PARAMETER},
        {"no key", &subject.item, Bytes(), 5, 0, TRVKM_ERR_NULL_PARAMETER},
        {"key not a SubjectPublicKeyInfo", &subject.item, Bytes(key.begin(), key.begin() + 20), 5, 0,
         TRVKM_ERR_ASN},
        {"7301 days", &subject.item, key, 7301, 0, TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE},
        {"version 3", &subject.item, key, 5, 3, TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION},
        {"outlasting the CA", &subject.item, key, 11, 0, TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD},
    };
    for (const Case& c : cases) {
        // Starts as null for each row, so the check after the call shows that a refusal handed
        // nothing out.
        unsigned char* der = nullptr;
        unsigned int length = 0;
        EXPECT_EQ(TRVKM_IssueCertWithSubjectInfo(handle, c.subject, c.key.empty() ? nullptr : c.key.data(),
                                                 unsigned(c.key.size()), nullptr, c.version, nullptr, 0, c.days,
                                                 nullptr, 0, &der, &length),
                  c.rc)
            << c.name;
        EXPECT_EQ(der, nullptr) << c.name;
    }
}

TEST_F(Creating, IssuedToAFileOrToTheCallerAlone)
{
    ASSERT_NO_FATAL_FAILURE(makeCA("ca", 1));
    const Bytes request = opensslRequest();
    // Only a DER file: nothing handed out.
    const std::string derFile = dir.file("issued.der");
    unsigned char* der = nullptr;
    // With both data outputs null, the file alone is enough as a destination. It is asked for
    // without base64, so its bytes are the certificate itself and go to openssl as they are.
    ASSERT_EQ(TRVKM_IssueCert(handle, request.data(), unsigned(request.size()), "ca", 0, nullptr, 2,
                              derFile.c_str(), 0, nullptr, nullptr),
              0);
    const Bytes written = fixture::readBytes(derFile);
    EXPECT_EQ(certtest::field(certtest::x509(written, {"-subject"}), "subject"), "C = US, O = Acme, CN = leaf");
    // Only handed out: no file appears.
    Bytes handed;
    ASSERT_EQ(issue(request, "ca", "7", 2, &handed), 0);
    // Without the 0x prefix the text is taken as raw characters: "7" is the byte with the
    // character code 37 in hex, not the number 7.
    EXPECT_EQ(certtest::field(certtest::x509(handed, {"-serial"}), "serial"), "37");
    EXPECT_EQ(der, nullptr);
    // A directory that cannot take the file.
    EXPECT_EQ(issue(request, "ca", nullptr, 2, &handed, dir.file("missing/issued.pem")),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);
}

}  // namespace
