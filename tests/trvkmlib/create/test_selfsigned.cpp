// Self-signed certificates stored with their keys, read back by openssl.
#include "createtest.h"

#include "trvkmrecords.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace createtest;

namespace {

// Creates self-signed certificates through the library and checks them from several sides: the
// return code, the record in the key database, the file written, and openssl's reading of the same
// bytes. The tests begin with the fixture's empty database and a scratch folder, so key counts and
// folder listings can be exact. Successful calls are compared with the stored record, while
// refused or failed calls must leave the records and files as they were. The last test sends
// awkward names through both the library and openssl.
TEST_F(Creating, SelfSignedStoredTrustedAndDefaultOnlyWhenAsked)
{
    const std::string pemFile = dir.file("ca.pem");
    // The two clock readings bracket the call, so the serial number can be checked against a range
    // even when a second passes during creation.
    const int64_t before = now();
    ASSERT_EQ(selfSigned("ca", 1, 0, 10, pemFile, 1), 0);
    const int64_t after = now();
    // The armoured file holds the stored certificate.
    const std::string text = textOf(pemFile);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and text before the armour would fail it.
    EXPECT_EQ(text.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n-----END CERTIFICATE-----\n"), std::string::npos) << text;
    const CommandResult read = runCommand(openssl({"x509", "-in", pemFile, "-outform", "DER"}));
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.out, certificateOf("ca"));
    // Serial number: the creation time; from a day back for ten days.
    const int64_t created = std::stoll(certtest::field(certtest::x509(read.out, {"-serial"}), "serial"), nullptr, 16);
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    // The clock is read again here, after creation and the openssl runs, so both ends of the
    // validity get two seconds of slack.
    EXPECT_NEAR(double(certtest::notBefore(read.out)), double(now() - kDay), 2);
    EXPECT_NEAR(double(certtest::notAfter(read.out)), double(now() + 10 * kDay), 2);
    const std::string shown = certtest::x509(read.out, {"-text"});
    EXPECT_NE(shown.find("Signature Algorithm: md5WithRSAEncryption"), std::string::npos) << shown;
    // openssl heads the extensions with this word, so its absence shows that the certificate has
    // none.
    EXPECT_EQ(shown.find("X509v3"), std::string::npos) << shown;
    const std::string names = certtest::x509(read.out, {"-subject", "-issuer"});
    EXPECT_EQ(certtest::field(names, "issuer"), certtest::field(names, "subject"));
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
        // openssl derives the public key from the decrypted private key. It equals the
        // certificate's public key only if the two belong together.
        EXPECT_EQ(certtest::run({"pkey", "-inform", "DER", "-pubout"}, derOf(key)),
                  certtest::x509(read.out, {"-pubkey"}));
    }
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"ca"}));

    const std::string derFile = dir.file("second.der");
    ASSERT_EQ(selfSigned("second", 0, 0, 10, derFile, 0), 0);
    EXPECT_EQ(fixture::readBytes(derFile), certificateOf("second"));
    // Trust does not depend on the default flag: this certificate was not made the default, yet it
    // is trusted.
    EXPECT_EQ(KMCMS_GetIsTrusted(*record("second")), 1);
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"ca"}));

    // Any non-zero value asks for the only default.
    ASSERT_EQ(selfSigned("third", 2), 0);
    // The new default replaces the old one, so the list goes from ca to third and does not hold
    // both.
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"third"}));
}

TEST_F(Creating, SelfSignedRefusalsLeaveDatabaseAndFile)
{
    // This record makes the label ca a taken one for the first case, and it is the single key that
    // the loop expects to count.
    ASSERT_EQ(selfSigned("ca"), 0);
    const std::string keep = dir.file("keep.pem");
    writeText(keep, "what was there\n");
    const Subject subject("refused");
    // Each row spoils one argument of a call that would otherwise work, so the code returned can
    // be put down to that argument.
    struct Case {
        const char* name;
        TRVKM_DB_HANDLE handle;
        const char* label;
        TRVKM_X509CERT_VERSION version;
        unsigned int keySize;
        const TRVKM_DNItem* subject;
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
        // The file has contents beforehand, so a call that emptied or replaced it before refusing
        // would be noticed.
        EXPECT_EQ(textOf(keep), "what was there\n") << c.name;
        EXPECT_EQ(keyCount(), 1u) << c.name;
    }
    // 7300 days are allowed and end twenty years on, past 2038.
    ASSERT_EQ(selfSigned("long", 0, 0, 7300), 0);
    const int64_t end = certtest::notAfter(certificateOf("long"));
    EXPECT_NEAR(double(end), double(now() + 7300 * kDay), 2);
    // 7300 days are 630720000 seconds, so the end passes 2147483647 whenever the clock is beyond
    // 1516763647, early in 2018.
    EXPECT_GT(end, int64_t(INT32_MAX));
}

TEST_F(Creating, SelfSignedFileThatCannotReplaceItsTarget)
{
    // The certificate is written beside a directory of the name it should
    // take; the rename fails, and the stored record goes again.
    const std::string target = dir.file("taken");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    EXPECT_EQ(selfSigned("ca", 1, 0, 10, target), TRVKM_ERR_FILE_WRITE);
    EXPECT_EQ(keyCount(), 0u);
    EXPECT_FALSE(record("ca"));
    // The iterator leaves out the dot entries. A temporary certificate file left behind would make
    // the count six.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5)
        << "keys.kdb/.rdb/.crl, the store's keys.kdb.wal, taken";
    // The same label works at once, which a leftover record would have prevented with a duplicate
    // key error.
    EXPECT_EQ(selfSigned("ca", 1, 0, 10, dir.file("ca.pem")), 0);
    EXPECT_EQ(defaultLabels(), std::vector<std::string>({"ca"}));
}

// RFC 2253's escapes, as openssl's RFC2253 name option writes them.
std::string escaped2253(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // The number sign needs its backslash only in first place: #lead becomes \#lead, while R&D
        // #1 $5 stays as it is.
        if (std::strchr(",+\"\\<>;", value[i]) != nullptr || (i == 0 && value[i] == '#'))
            out += '\\';
        out += value[i];
    }
    return out;
}

// Characters that T.61 spells otherwise ('#', '$') or not at all ('~', '\')
// come back from the library and from openssl as they were written.
TEST_F(Creating, NamesComeBackAsWritten)
{
    const std::pair<const char*, const char*> names[] = {
        {"R&D #1 $5", "~home\\dir"}, {"#lead", "a$b"}, {"plain", "Acme Ltd."}};
    for (const auto& [commonName, organization] : names) {
        SCOPED_TRACE(commonName);
        const std::string label = std::string("n ") + commonName;
        const Subject subject(commonName, organization);
        ASSERT_EQ(TRVKM_CreateSelfSignedCert(handle, label.c_str(), 0, 0, 1024, &subject.item, 10, nullptr, 0), 0);
        TRVKM_KeyItem* item = nullptr;
        ASSERT_EQ(TRVKM_GetKeyItemByLabel(handle, label.c_str(), &item), 0);
        // This points into the item, so the comparisons must come before the item is freed.
        const TRVKM_DNItem* back = item->certItemList->certItem->subject;
        EXPECT_STREQ(back->commonName, commonName);
        EXPECT_STREQ(back->organizationName, organization);
        TRVKM_FreeKeyItem(item);
        const std::string shown = certtest::x509(certificateOf(label.c_str()), {"-subject", "-nameopt", "RFC2253"});
        // RFC 2253 order puts the common name first and the country last. The second pair gives
        // CN=\#lead,O=a$b,C=US.
        EXPECT_EQ(certtest::field(shown, "subject"),
                  "CN=" + escaped2253(commonName) + ",O=" + escaped2253(organization) + ",C=US");
    }
}

}  // namespace
