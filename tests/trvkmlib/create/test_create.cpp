// Self-signed certificates and issuing over the real file store and the
// chain validator, with openssl reading and verifying what comes out.
#include "certtest.h"
#include "scratchdir.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvkmcreate.h"
#include "trvkmdn.h"
#include "trvkmrequest.h"

#include "algorithmidentifier.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeyrecord.h"
#include "trvasnlabelstring.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "trvlibrarymanager.h"
#include "validity.h"
#include "x509_certificate.h"

#include <fstream>
#include <memory>
#include <sstream>

using certtest::Bytes;
using certtest::now;

namespace {

// In seconds, the unit of the times that now(), notBefore and notAfter are compared in. Thirty
// days, for example, are 30 * 86400 = 2,592,000.
const int64_t kDay = 86400;
// SetUp makes the database with this password and storeCA wraps its private key with the same one.
// The two must agree, because the library opens a stored key with the database's password when it
// issues.
const char* const kPassword = "create pw 3";

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// Copies the encoding into bytes of its own, so the result outlives the local buffer and can be
// compared with what openssl wrote.
Bytes derOf(const asn_object& object)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(object);
    return Bytes(der.getValue(), der.getValue() + der.getLength());
}

void decode(const Bytes& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), object);
}

std::string textOf(const std::string& file)
{
    return fixture::readText(file);
}

void writeText(const std::string& file, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed when this statement ends. A
    // call or an openssl run on the next line therefore sees the whole text. Earlier contents are
    // replaced.
    std::ofstream(file) << text;
}

// A name of three parts; the texts belong to this object.
struct Subject {
    // The defaults give the name that openssl prints as "C = US, O = TRV Tests, CN = ...", which
    // the issuer checks spell out in full.
    explicit Subject(const std::string& cn, const std::string& o = "TRV Tests", const std::string& c = "US")
        : commonName(cn), organization(o), country(c)
    {
        // The item only points into the strings of this object. It must not be used after the
        // Subject is gone, and a copy of the Subject would still point at the strings of the one
        // it was copied from.
        item.commonName = &commonName[0];
        item.organizationName = &organization[0];
        item.countryName = &country[0];
    }
    std::string commonName, organization, country;
    // The braces clear the parts of the name that the constructor does not set, so they do not
    // hold stray pointers.
    TRVKM_DNItem item {};
};

// Turns both ways of failing, a null result and a TRVException, into false, so SetUp can skip the
// test where the plug-in is not available instead of failing it.
bool storeRegisters()
{
    try {
        return TRVLibraryManager::loadLibrary("trvdbfile", "trvstore.dll") != nullptr;
    } catch (const TRVException&) {
        return false;
    }
}

// Each test gets a fresh fixture, and so its own scratch directory, key database and handle. Tests
// act through the public TRVKM calls on that handle. The helpers then look behind those calls:
// they take a KMCMSDBEntryHold on the same handle and read or insert records through its manager.
// This way a test can compare what a call returned or wrote with what is really stored.
class Creating : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: the skip leaves SetUp before a database is made, and handle stays 0.
        if (!storeRegisters())
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file("keys.kdb").c_str(), kPassword, 0, &handle), 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed assertion in SetUp, when there may be no
        // database to close.
        if (handle != 0)
            TRVKM_CloseKeyDb(handle);
    }

    // The label also makes the common name, so "ca" gives "CN = CA ca", which the tests expect as
    // the issuer. An empty file name is passed on as null, meaning no file is wanted. The default
    // of 10 days matters to the refusal tests, which ask for 11 to outlast this CA.
    int selfSigned(const char* label, TRVKM_BOOL setAsDefault = 0, TRVKM_X509CERT_VERSION version = 0,
                   unsigned int days = 10, const std::string& file = "", TRVKM_BOOL base64 = 1)
    {
        const Subject subject(std::string("CA ") + (label != nullptr ? label : "none"));
        return TRVKM_CreateSelfSignedCert(handle, label, setAsDefault, version, 1024, &subject.item, days,
                                          file.empty() ? nullptr : file.c_str(), base64);
    }

    // The caller owns the record. The result is empty if no record came back for the label, so
    // check it before use. The hold on the database ends with this call.
    std::unique_ptr<TRVASNKeyRecord> record(const char* label)
    {
        KMCMSDBEntryHold hold(handle);
        return std::unique_ptr<TRVASNKeyRecord>(KMCMS_GetKeyByLabel(*hold.manager(), label));
    }

    // A missing record gives empty bytes, so a comparison with a real certificate fails cleanly
    // instead of reading through null.
    Bytes certificateOf(const char* label)
    {
        const std::unique_ptr<TRVASNKeyRecord> found = record(label);
        return found ? derOf(found->getCertificate()) : Bytes();
    }

    // Returns a list and not a single label, so that a second default left behind by mistake would
    // show up in the comparison.
    std::vector<std::string> defaultLabels()
    {
        std::vector<std::string> labels;
        KMCMSDBEntryHold hold(handle);
        // Declared after the hold, so it is destroyed before it: the iterator never outlives the
        // hold on the database it walks.
        std::unique_ptr<TRVDBIterator> at(hold.manager()->getKeyIterator());
        while (TRVASNKeyRecord* next = hold.manager()->getKeyNextRecord(*at)) {
            // Each step hands over a record that the caller must delete; null ends the walk.
            std::unique_ptr<TRVASNKeyRecord> owned(next);
            if (KMCMS_GetIsDefault(*owned))
                labels.push_back(TRVASNUtility::getAsString(owned->label).c_str());
        }
        return labels;
    }

    // Counts by walking the records. The tests use it to show that a refused call stored nothing
    // and that issuing adds no record.
    unsigned int keyCount()
    {
        unsigned int count = 0;
        KMCMSDBEntryHold hold(handle);
        std::unique_ptr<TRVDBIterator> at(hold.manager()->getKeyIterator());
        while (TRVASNKeyRecord* next = hold.manager()->getKeyNextRecord(*at)) {
            delete next;
            ++count;
        }
        return count;
    }

    // A PKCS #10 request of the fixture key, as openssl makes it.
    Bytes opensslRequest(const std::string& subject = "/C=US/O=Acme/CN=leaf")
    {
        // The request is signed with SHA-1, while the certificates issued from it are expected to
        // carry MD5 with RSA. The signature algorithm is thus shown to come from the library and
        // not from the request.
        const CommandResult made = runCommand(openssl({"req", "-new", "-sha1", "-key",
                                                       fixture::path("trvkmlib/key.pem"), "-subj", subject,
                                                       "-outform", "DER"}));
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        // After a failure the test goes on with whatever openssl printed.
        EXPECT_EQ(made.status, 0);
        return made.out;
    }

    // Asks for just the outputs the test wants: a null out leaves out the data and its length, an
    // empty file name leaves out the file. A file is written armoured. The serial is passed as
    // text, and the return code is left for the test to judge.
    int issue(const Bytes& request, const char* issuer, const char* serial, unsigned int days, Bytes* out,
              const std::string& file = "", TRVKM_X509CERT_VERSION version = 0)
    {
        unsigned char* der = nullptr;
        unsigned int length = 0;
        const int rc = TRVKM_IssueCert(handle, request.data(), unsigned(request.size()), issuer, version,
                                       reinterpret_cast<const unsigned char*>(serial), days,
                                       file.empty() ? nullptr : file.c_str(), 1, out != nullptr ? &der : nullptr,
                                       out != nullptr ? &length : nullptr);
        if (out != nullptr) {
            // Replaces what out held before. After a refused call der is null and length 0, so out
            // becomes empty, which the validity test relies on when it reuses one variable for two
            // calls.
            out->assign(der, der + length);
            if (rc != 0)
                EXPECT_EQ(der, nullptr);
            // The data belongs to the library's allocator, so it is copied first and then given
            // back through TRVKM_Free.
            TRVKM_Free(der);
        }
        return rc;
    }

    // A self-signed CA certificate with the validity given, stored with its
    // key under the label (the library itself only makes them from now).
    void storeCA(const char* label, int64_t from, int64_t to)
    {
        // Goes through the library's inner steps in order: key pair, certificate, wrapped key,
        // record, insert. The certificate takes both halves of this one pair, which makes it
        // self-signed.
        const TRVKRYKeyPair pair = KMCMS_RSA_GenerateKeyPair(1024);
        SubjectPublicKeyInfo publicKey;
        TRVKRYUtility::convertPublicKey(pair.getPublicKey(), publicKey);
        PrivateKeyInfo privateKey(ASN_SENSITIVE);
        TRVKRYUtility::convertPrivateKey(pair.getPrivateKey(), privateKey);
        // Issued within [from - 1, to + 1] for 0 days: exactly [from, to].
        Validity bounds;
        // The library keeps an issued certificate one second inside the bounds at each end, so the
        // bounds are set one second wider. With from = start - 7200 the bound is start - 7201 and
        // the certificate begins at start - 7200.
        KMCMS_SetWexoTimeValue(from - 1, bounds.notBefore);
        KMCMS_SetWexoTimeValue(to + 1, bounds.notAfter);
        const Subject subject(label);
        asn_x500name name;
        // A failure here ends storeCA but not the test that called it; that test notices when it
        // asserts the dates of the stored certificate.
        ASSERT_EQ(KMCMS_BuildName(subject.item, name), 0);
        AlgorithmIdentifier algorithm;
        KMCMS_MakeSignatureAlgorithm(algorithm);
        asn_integer serial;
        KMCMS_SetIntegerValue(7, serial);
        x509_certificate certificate;
        // The same name is passed as issuer and as subject, as a self-signed certificate needs.
        KMCMS_MakeCertificate(0, serial, name, name, 0, TRVASNUtility::getDEREncoding(bounds), TRVBuffer(),
                              privateKey, publicKey, algorithm, certificate);
        EncryptedPrivateKeyInfo wrapped;
        // The record holds the private key only in this encrypted form.
        KMCMS_GetEncryptedPrivateKeyInfo(privateKey, TRVKRYUtility::getPasswordAsBuffer(kPassword), wrapped);
        TRVASNLabelString asnLabel;
        KMCMS_ConvertToTRVASNLabelString(label, asnLabel);
        TRVASNKeyRecord made;
        KMCMS_BuildKeyRecord(certificate, wrapped, asnLabel, made, 1, 0);
        KMCMSDBEntryHold hold(handle);
        hold.manager()->insertKey(made);
    }

    // Gives openssl a file for -CAfile and returns its full path.
    std::string writePem(const std::string& name, const Bytes& der)
    {
        const std::string file = dir.file(name);
        writeText(file, certtest::pem(der));
        return file;
    }

    // TearDown runs before the members are destroyed, so the database is closed before this
    // directory object goes.
    trvtest::ScratchDir dir;
    // 0 stands for no open database, here and in the "no handle" rows of the refusal tests.
    TRVKM_DB_HANDLE handle = 0;
};

TEST_F(Creating, SelfSignedStoredTrustedAndDefaultOnlyWhenAsked)
{
    const std::string pemFile = dir.file("ca.pem");
    ASSERT_EQ(selfSigned("ca", 1, 0, 10, pemFile, 1), 0);
    // The armoured file holds the stored certificate.
    const std::string text = textOf(pemFile);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" check: nothing may come before the armour.
    EXPECT_EQ(text.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n-----END CERTIFICATE-----\n"), std::string::npos) << text;
    // openssl decodes the armour and writes plain DER, which makes the file comparable byte for
    // byte with the stored certificate.
    const CommandResult read = runCommand(openssl({"x509", "-in", pemFile, "-outform", "DER"}));
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.out, certificateOf("ca"));
    {
        const std::unique_ptr<TRVASNKeyRecord> ca = record("ca");
        ASSERT_TRUE(ca);
        EXPECT_EQ(KMCMS_GetIsTrusted(*ca), 1);
        ASSERT_TRUE(KMCMS_IsEncryptedPrivateKeyInfoPresent(*ca));
        // The stored key opens with the database's password and is the
        // certificate's.
        PrivateKeyInfo key(ASN_SENSITIVE);
        KMCMS_GetPrivateKeyInfo(*ca->getEncryptedPrivateKeyInfo(), TRVKRYUtility::getPasswordAsBuffer(kPassword),
                                key);
        // openssl works out the public key from the decrypted private key and prints it in the
        // same form as the one in the certificate, so equal text means a matching pair.
        EXPECT_EQ(certtest::run({"pkey", "-inform", "DER", "-pubout"}, derOf(key)),
                  certtest::x509(read.out, {"-pubkey"}));
    }
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"ca"}));

    const std::string derFile = dir.file("second.der");
    ASSERT_EQ(selfSigned("second", 0, 0, 10, derFile, 0), 0);
    // Written without base64, the file holds the bare DER and needs no decoding before the
    // comparison.
    EXPECT_EQ(fixture::readBytes(derFile), certificateOf("second"));
    EXPECT_EQ(KMCMS_GetIsTrusted(*record("second")), 1);
    // A new key that does not ask to be the default must leave the earlier default in place.
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"ca"}));

    // Any non-zero value asks for the only default.
    ASSERT_EQ(selfSigned("third", 2), 0);
    // The old default must lose its mark in the same call, otherwise "ca" would be listed too.
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"third"}));
}

TEST_F(Creating, SelfSignedRefusalsLeaveDatabaseAndFile)
{
    // Puts "ca" in use for the duplicate row and sets the record count that each refusal must
    // leave at 1.
    ASSERT_EQ(selfSigned("ca"), 0);
    const std::string keep = dir.file("keep.pem");
    // The file exists beforehand, so a call that opened it for writing before refusing would
    // truncate it and be caught.
    writeText(keep, "what was there\n");
    const Subject subject("refused");
    // Each row is a valid call but for one argument, so the return code can be traced to a single
    // check.
    struct Case {
        const char* name;
        TRVKM_DB_HANDLE handle;
        const char* label;
        // Counted from zero as in X.509, where 2 means version 3. The value 3 is therefore the
        // first one past the valid range.
        TRVKM_X509CERT_VERSION version;
        unsigned int keySize;
        const TRVKM_DNItem* subject;
        // 7301 is one more than the longest period allowed; the test ends by showing that 7300
        // passes.
        unsigned int days;
        int rc;
    } cases[] = {
        {"label in use", handle, "ca", 0, 1024, &subject.item, 10, TRVKM_ERR_DATABASE_DUPLICATE_KEY},
        {"7301 days", handle, "new", 0, 1024, &subject.item, 7301, TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE},
        {"0 days", handle, "new", 0, 1024, &subject.item, 0, TRVKM_ERR_NULL_PARAMETER},
        {"version 3", handle, "new", 3, 1024, &subject.item, 10, TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION},
        {"no key size", handle, "new", 0, 0, &subject.item, 10, TRVKM_ERR_NULL_PARAMETER},
        {"no label", handle, nullptr, 0, 1024, &subject.item, 10, TRVKM_ERR_NULL_PARAMETER},
        {"no subject", handle, "new", 0, 1024, nullptr, 10, TRVKM_ERR_NULL_PARAMETER},
        {"no handle", 0, "new", 0, 1024, &subject.item, 10, TRVKM_ERR_INVALID_DB_HANDLE},
        {"unknown handle", handle + 1, "new", 0, 1024, &subject.item, 10, TRVKM_ERR_INVALID_DB_HANDLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TRVKM_CreateSelfSignedCert(c.handle, c.label, 0, c.version, c.keySize, c.subject, c.days,
                                             keep.c_str(), 1),
                  c.rc)
            << c.name;
        EXPECT_EQ(textOf(keep), "what was there\n") << c.name;
        EXPECT_EQ(keyCount(), 1u) << c.name;
    }
    // 7300 days are allowed and end twenty years on, past 2038.
    ASSERT_EQ(selfSigned("long", 0, 0, 7300), 0);
    const int64_t end = certtest::notAfter(certificateOf("long"));
    // The clock is read again after the call, so two seconds of drift are allowed.
    EXPECT_NEAR(double(end), double(now() + 7300 * kDay), 2);
    // 7300 days are 630,720,000 seconds. Added to a present-day time they pass 2,147,483,647, so a
    // time squeezed into 32 signed bits on the way would fail here.
    EXPECT_GT(end, int64_t(INT32_MAX));
}

TEST_F(Creating, IssuedFromAnOpensslRequest)
{
    const std::string caFile = dir.file("ca.pem");
    ASSERT_EQ(selfSigned("ca", 0, 0, 10, caFile), 0);
    const Bytes request = opensslRequest();
    const std::string issuedFile = dir.file("issued.pem");
    Bytes issued;
    // The 0x prefix makes the text hexadecimal: "0x01ff" becomes the bytes 01 FF, which openssl
    // prints as 01FF.
    ASSERT_EQ(issue(request, "ca", "0x01ff", 5, &issued, issuedFile), 0);
    EXPECT_EQ(certtest::run({"verify", "-CAfile", caFile, issuedFile}, {}, true), issuedFile + ": OK\n");
    const CommandResult read = runCommand(openssl({"x509", "-in", issuedFile, "-outform", "DER"}));
    EXPECT_EQ(read.out, issued);
    const std::string names = certtest::x509(issued, {"-subject", "-issuer", "-serial"});
    EXPECT_EQ(certtest::field(names, "subject"), "C = US, O = Acme, CN = leaf");
    EXPECT_EQ(certtest::field(names, "issuer"), "C = US, O = TRV Tests, CN = CA ca");
    EXPECT_EQ(certtest::field(names, "serial"), "01FF");
    // The certificate must carry the key of the request, which was made with key.pem, and not the
    // key of the CA.
    EXPECT_EQ(certtest::x509(issued, {"-pubkey"}),
              certtest::run({"pkey", "-in", fixture::path("trvkmlib/key.pem"), "-pubout"}));
    const std::string text = certtest::x509(issued, {"-text"});
    EXPECT_NE(text.find("Signature Algorithm: md5WithRSAEncryption"), std::string::npos);
    // Extensions exist only in version 3 certificates, and this one is issued with version 0, the
    // first version.
    EXPECT_EQ(text.find("X509v3"), std::string::npos);
    // The start is set a day back. The CA in IssuedWithinTheIssuersValidity began only two hours
    // ago and so pushes it later.
    EXPECT_NEAR(double(certtest::notBefore(issued)), double(now() - kDay), 2);
    EXPECT_NEAR(double(certtest::notAfter(issued)), double(now() + 5 * kDay), 2);
    // Issued certificates are not stored.
    EXPECT_EQ(keyCount(), 1u);
}

TEST_F(Creating, VersionThreeIssuerWithoutBasicConstraints)
{
    // openssl wants basic constraints in a version 3 CA certificate
    // (X509_V_ERR_INVALID_CA, 79); the library accepts the CA it made.
    const std::string caFile = dir.file("ca3.pem");
    ASSERT_EQ(selfSigned("ca3", 0, 2, 10, caFile), 0);
    const std::string issuedFile = dir.file("issued.pem");
    ASSERT_EQ(issue(opensslRequest(), "ca3", nullptr, 5, nullptr, issuedFile, 2), 0);
    const std::string verdict = certtest::run({"verify", "-CAfile", caFile, issuedFile}, {}, true);
    // Depth 0 is the issued certificate and depth 1 its issuer, so the complaint is about the CA.
    EXPECT_NE(verdict.find("error 79 at 1 depth lookup: invalid CA certificate"), std::string::npos) << verdict;
}

TEST_F(Creating, IssuedWithinTheIssuersValidity)
{
    const int64_t start = now();
    // The CA begins two hours ago, less than the day by which issuing dates back, and ends long
    // before a year is over. Both ends of the issued period thus have to be moved.
    storeCA("short", start - 7200, start + 30 * kDay);
    const Bytes ca = certificateOf("short");
    // Confirms that storeCA hit the dates exactly; the checks to the second below depend on it.
    ASSERT_EQ(certtest::notBefore(ca), start - 7200);
    ASSERT_EQ(certtest::notAfter(ca), start + 30 * kDay);
    const Bytes request = opensslRequest();
    Bytes issued;
    // 0 days: a year, shortened to end a second before the CA; it starts a
    // second after the CA, which began less than a day ago.
    ASSERT_EQ(issue(request, "short", nullptr, 0, &issued), 0);
    // The usual start would be start - 86400, before the CA began, so it moves to start - 7200 + 1
    // = start - 7199.
    EXPECT_EQ(certtest::notBefore(issued), start - 7200 + 1);
    EXPECT_EQ(certtest::notAfter(issued), start + 30 * kDay - 1);
    const std::string caFile = writePem("short.pem", ca);
    const std::string leaf = certtest::pem(issued);
    // The leaf is fed through standard input, which is why openssl names it "stdin".
    EXPECT_EQ(certtest::run({"verify", "-CAfile", caFile}, Bytes(leaf.begin(), leaf.end()), true), "stdin: OK\n");
    // Days that outlast the CA are refused.
    EXPECT_EQ(issue(request, "short", nullptr, 60, &issued), TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD);
    EXPECT_TRUE(issued.empty());
}

TEST_F(Creating, RandomSerialsOfIssuedCertificates)
{
    ASSERT_EQ(selfSigned("ca", 1), 0);
    const Bytes request = opensslRequest();
    // A null serial and an empty one both ask for a random serial.
    for (const char* serial : {static_cast<const char*>(nullptr), ""}) {
        for (int i = 0; i < 5; ++i) {
            Bytes issued;
            // Without a label the default key issues.
            ASSERT_EQ(issue(request, nullptr, serial, 1, &issued), 0);
            const std::string hex = certtest::field(certtest::x509(issued, {"-serial"}), "serial");
            // Sixteen hex digits are eight bytes. A first digit from 4 to 7 keeps the top bit
            // clear, so the number is positive, and the next bit set, so it never comes out
            // shorter. Unforced random bits would meet this once in four tries, so ten rounds
            // would pass by luck about once in a million.
            ASSERT_EQ(hex.size(), 16u) << hex;
            EXPECT_LT(hex[0], '8') << hex;
            EXPECT_GE(hex[0], '4') << hex;
        }
    }
}

TEST_F(Creating, IssuedForASignedPublicKeyAndChallenge)
{
    ASSERT_EQ(selfSigned("ca"), 0);
    const Bytes spkac = data("spkac.der");
    unsigned char* key = nullptr;
    unsigned int keyLength = 0;
    ASSERT_EQ(TRVKM_DecodeSignedPublicKeyAndChallenge(spkac.data(), unsigned(spkac.size()), &key, &keyLength,
                                                      nullptr, nullptr, nullptr),
              0);
    // Longer than the library keeps: only the first 64 bytes are expected in the certificate. The
    // values 1 to 100 are all different, so a wrong cut or offset would show.
    Bytes serial(100);
    for (size_t i = 0; i < serial.size(); ++i)
        serial[i] = static_cast<unsigned char>(i + 1);
    const Subject subject("browser user", "Acme");
    unsigned char* der = nullptr;
    unsigned int length = 0;
    const int rc = TRVKM_IssueCertWithSubjectInfo(handle, &subject.item, key, keyLength, "ca", 0, serial.data(),
                                                  unsigned(serial.size()), 3, nullptr, 0, &der, &length);
    // Freed before the return code is asserted, so a failure does not leak the key.
    TRVKM_Free(key);
    ASSERT_EQ(rc, 0);
    const Bytes issued(der, der + length);
    TRVKM_Free(der);
    const std::string names = certtest::x509(issued, {"-subject", "-serial"});
    EXPECT_EQ(certtest::field(names, "subject"), "C = US, O = Acme, CN = browser user");
    std::string firstSixtyFour = fixture::toHex(Bytes(serial.begin(), serial.begin() + 64));
    for (char& c : firstSixtyFour)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(certtest::field(names, "serial"), firstSixtyFour);
    EXPECT_EQ(certtest::x509(issued, {"-pubkey"}),
              certtest::run({"pkey", "-pubin", "-inform", "DER", "-pubout"}, data("spkac-pub.der")));
    const std::string caFile = writePem("ca.pem", certificateOf("ca"));
    const std::string leaf = certtest::pem(issued);
    EXPECT_EQ(certtest::run({"verify", "-CAfile", caFile}, Bytes(leaf.begin(), leaf.end()), true), "stdin: OK\n");
}

TEST_F(Creating, IssueRefusals)
{
    // Stored without being made the default, which the "no default key" row needs.
    ASSERT_EQ(selfSigned("ca", 0), 0);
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
    writeText(keep, "what was there\n");
    Bytes cut = request;
    // Half a request still announces its full length in the outer header, so decoding runs out of
    // bytes.
    cut.resize(cut.size() / 2);
    // Any non-null address will do as a marker: it is only compared with null, never read through
    // or freed. A call that resets its outputs is then told apart from one that leaves them alone.
    unsigned char* der = reinterpret_cast<unsigned char*>(&cut);
    unsigned int length = 5;
    struct Case {
        const char* name;
        TRVKM_DB_HANDLE handle;
        const Bytes* request;
        const char* issuer;
        TRVKM_X509CERT_VERSION version;
        // The CA lasts 10 days, so 11 outlast it while staying far below the limit of 7300.
        unsigned int days;
        const char* file;
        unsigned char** data;
        unsigned int* length;
        int rc;
        // False for calls refused while their arguments are checked; for those rows the loop makes
        // no check of the outputs.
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
        // A row may have cleared both values. Without setting them again, the next row would find
        // null and 0 already there and prove nothing.
        der = reinterpret_cast<unsigned char*>(&cut);
        length = 5;
    }
}

}  // namespace
