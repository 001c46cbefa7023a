// The key context over key databases made through the key-management
// library and an openssl CA: what it reads, the CA names it announces, the
// validators it builds over the database's certificates and CRLs, and how
// an environment's init reports a database it cannot use.
#include "exceptioncode.h"
#include "keycontextfixture.h"
#include "sslcmserror.h"
#include "sslextra.h"
#include "sslfixtures.h"
#include "sslsidcache.h"
#include "ssldatasrc.h"
#include "trvasnutility.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "trvssl.h"

#include <climits>
#include <functional>
#include <sstream>

namespace ssltest {
namespace {

using trvtest::opensslOutput;

std::unique_ptr<x509_certificate> decoded(const DER& der)
{
    std::unique_ptr<x509_certificate> certificate(new x509_certificate);
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *certificate);
    return certificate;
}

// The subject's DER as openssl finds it: the fifth element of the
// TBSCertificate after its version.
DER subjectDER(const std::string& folder, const DER& certificate)
{
    const std::string file = folder + "/subject-of.der";
    trvtest::writeFile(file, certificate);
    std::istringstream lines(trvtest::textOf(opensslOutput({"asn1parse", "-inform", "DER", "-in", file})));
    std::vector<std::string> offsets;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("d=2") != std::string::npos && line.find("cont [ 0 ]") == std::string::npos)
            offsets.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_GE(offsets.size(), 5u);
    const std::string out = folder + "/subject.der";
    opensslOutput({"asn1parse", "-inform", "DER", "-in", file, "-strparse", offsets.at(4), "-noout", "-out", out});
    return trvtest::readFile(out);
}

DER exportedCertificate(KeyDbFixture& db, const std::string& label, const std::string& folder)
{
    const std::string file = folder + "/" + label + ".der";
    EXPECT_EQ(TRVKM_ExportCert(db.handle(), label.c_str(), file.c_str(), 0), 0);
    return trvtest::readFile(file);
}

size_t sourceCount(TRVDataSource& source, const DER& certificate)
{
    std::unique_ptr<TRVASNCertificateContainer> found(
        source.getCACertificates(decoded(certificate)->tbsCertificate.subject));
    return found->size();
}

const char* labelOf(const TRVKeyRecord* record)
{
    return record != nullptr ? record->getLabel() : nullptr;
}

// What each kind of database gives: the own keys by index and label, the
// default key, and where the trusted certificates went.
TEST_F(KeyContextTest, ReadsEachKindOfDatabase)
{
    struct Case {
        const char* name;
        std::function<void(KeyDbFixture&)> fill;
        int lastKeyIndex;
        const char* defaultLabel;
        const char* label;       // looked up by label
        const char* labelFound;  // what that gives
    };
    const Case cases[] = {
        {"a CA, its intermediate and one key",
         [&](KeyDbFixture& db) { db.addIssued("server", 1024, ca(), true, "Server"); }, 0, "server", "server",
         "server"},
        {"certificates only", [](KeyDbFixture&) {}, -1, nullptr, "root", nullptr},
        {"keys without a default",
         [](KeyDbFixture& db) {
             db.addSelfSigned("first", 512, false, "First");
             db.addSelfSigned("second", 512, false, "Second");
         },
         1, nullptr, "first", "first"},
        {"the second key the default",
         [](KeyDbFixture& db) {
             db.addSelfSigned("first", 512, false, "First");
             db.addSelfSigned("second", 512, true, "Second");
         },
         1, "second", "none such", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KeyDbFixture> db = databaseWithCA("kind" + std::to_string(n++) + ".kdb");
        c.fill(*db);
        std::unique_ptr<TRVContext> context = contextOf(*db);
        EXPECT_EQ(context->lastKeyIndex, c.lastKeyIndex);
        EXPECT_STREQ(labelOf(context->GetKeyByLabel(nullptr)), c.defaultLabel);
        EXPECT_STREQ(labelOf(context->GetKeyByLabel(c.label)), c.labelFound);
        for (int i = 0; i <= context->lastKeyIndex; ++i)
            EXPECT_EQ(context->keyVector.get(i)->getInitError(), 0) << i;
        // Trust points hold the self-signed root, the CA source the
        // intermediate; no directory, so exactly these two sources.
        ASSERT_EQ(context->dataSources.size(), 2u);
        EXPECT_EQ(sourceCount(*context->dataSources[0], ca().root.certificate), 1u);
        EXPECT_EQ(sourceCount(*context->dataSources[0], ca().intermediate.certificate), 0u);
        EXPECT_EQ(sourceCount(*context->dataSources[1], ca().intermediate.certificate), 1u);
        EXPECT_EQ(sourceCount(*context->dataSources[1], ca().root.certificate), 0u);
        EXPECT_EQ(context->peerValidationOff, 0);
    }
}

// The names announced in a certificate request: every trusted certificate
// (stored CAs, received and self-signed own certificates), in database
// order, none of the untrusted one.
TEST_F(KeyContextTest, CANamesAreTheTrustedSubjectsInDatabaseOrder)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("names.kdb");
    db->addSelfSigned("self", 512, false, "Self Signed");
    const OpensslKey untrusted = ca().issueLeaf("untrusted", "/CN=Untrusted Leaf");
    db->addKey("untrusted", untrusted, false, false);
    db->addIssued("received", 512, ca(), false, "Received");
    // Records are read in the order they were stored.
    const std::vector<std::string> trusted = {"root", "intermediate", "self", "received"};
    DER expected;
    for (const std::string& label : trusted) {
        const DER subject = subjectDER(dir.path(), exportedCertificate(*db, label, dir.path()));
        expected.push_back(static_cast<unsigned char>(subject.size() >> 8));
        expected.push_back(static_cast<unsigned char>(subject.size()));
        expected.insert(expected.end(), subject.begin(), subject.end());
    }
    std::unique_ptr<TRVContext> context = contextOf(*db);
    const TRVBuffer& names = context->caNamesList;
    EXPECT_EQ(DER(names.getValue(), names.getValue() + names.getLength()), expected);
}

// The CRL table is found (its file is keys.crl beside keys.kdb) and judged:
// the revoked one of two certificates of the intermediate fails, its twin
// passes.
TEST_F(KeyContextTest, TheDatabasesCRLRevokesThroughTheContextsValidators)
{
    const OpensslKey revoked = ca().issueLeaf("revoked", "/CN=Twin");
    const OpensslKey kept = ca().issueLeaf("kept", "/CN=Twin");
    ca().revoke(revoked);
    const DER crl = ca().crl();
    std::unique_ptr<KeyDbFixture> withCRL = databaseWithCA("crl.kdb");
    withCRL->addCRL("intermediate crl", crl);
    std::unique_ptr<KeyDbFixture> without = databaseWithCA("nocrl.kdb");
    std::unique_ptr<TRVContext> judged = contextOf(*withCRL);
    std::unique_ptr<TRVContext> unjudged = contextOf(*without);

    EXPECT_EQ(judged->validatorManager->validateCertificate(*decoded(revoked.certificate), nullptr), 575032);
    EXPECT_EQ(judged->validatorManager->validateCertificate(*decoded(kept.certificate), nullptr), 0);
    EXPECT_EQ(unjudged->validatorManager->validateCertificate(*decoded(revoked.certificate), nullptr), 0);
    EXPECT_EQ(cms_exceptionToError(TRVVALException("test", __LINE__, 575032, "revoked")), SSL_ERR_CERT_VALIDATION);
}

// Labels whose chain names one of the given CAs (RFC 2253, as a server
// names its certificate authorities).
TEST_F(KeyContextTest, SupportedKeysAreThoseUnderAGivenCA)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("supported.kdb");
    db->addIssued("issued", 512, ca(), false, "Issued");
    db->addSelfSigned("self", 512, false, "Self");
    std::unique_ptr<TRVContext> context = contextOf(*db);
    const std::string intermediate =
        TRVASNUtility::getRFC2253String(decoded(ca().intermediate.certificate)->tbsCertificate.subject, 0).c_str();

    trv_string_list* names = ssl_listAppend(ssl_listAppend(nullptr, "CN=Nobody"), intermediate.c_str());
    trv_string_list* labels = context->GetSupportedKeysList(names);
    ASSERT_NE(labels, nullptr);
    EXPECT_STREQ(labels->string, "issued");
    EXPECT_EQ(labels->next, nullptr);
    ssl_listFree(labels);
    ssl_listFree(names);

    trv_string_list* nobody = ssl_listAppend(nullptr, "CN=Nobody");
    EXPECT_EQ(context->GetSupportedKeysList(nobody), nullptr);
    ssl_listFree(nobody);
}

// Arguments the context refuses before it opens anything, with the
// message that names the argument.
TEST_F(KeyContextTest, RefusesMissingAndOverlongArguments)
{
    const std::string overlong(PATH_MAX + 1, 'k');
    const LDAPInfo noServer {nullptr, 389, nullptr, nullptr, 1};
    struct Case {
        const char* file;
        const char* password;
        const LDAPInfo* ldap;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "pw", nullptr, "keyFileName"},
        {"keys.kdb", nullptr, nullptr, "keyFilePassword"},
        {overlong.c_str(), "pw", nullptr, "keyFileName"},
        {"keys.kdb", "pw", &noServer, "ldapInfoPtr->server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const KeyFileInfo keyFile {c.file, c.password};
        const SessionCacheInfo cache {100, 86400, 256, 512};
        auto build = [&] { TRVContext context(keyFile, c.ldap, cache, nullptr); };
        EXPECT_EQ(trvtest::errorOf(build), 571002);
        EXPECT_EQ(trvtest::messageOf(build), c.message);
    }
}

// Peer validation off needs no server and connects no directory; a key
// file without an extension names its companions keys.rdb and keys.crl.
TEST_F(KeyContextTest, NoValidationNeedsNoDirectoryAndNoExtensionIsAName)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("keys");
    db->addSelfSigned("self", 512, true, "Self");
    const LDAPInfo off {nullptr, 0, nullptr, nullptr, 2};
    std::unique_ptr<TRVContext> context = contextOf(*db, &off);
    EXPECT_EQ(context->peerValidationOff, 1);
    EXPECT_EQ(context->dataSources.size(), 2u);
    EXPECT_STREQ(labelOf(context->GetKeyByLabel(nullptr)), "self");
}

// Through the public interface: the database is closed once init is done
// (the key-management library opens it for update), a stash stands in for
// the password, and an unusable database gives its public code.
TEST_F(KeyContextTest, EnvironmentInitOverRealDatabases)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("env.kdb", "secret");
    db->addSelfSigned("self", 512, true, "Self");
    db->stash();
    db->close();
    KeyDbFixture expired(dir.file("expired.kdb"), "secret", 1000);
    expired.close();
    const std::string stash = dir.file("env.sth");

    struct Case {
        const char* name;
        std::string file;
        const char* password;
        const char* stash;
        int code;
    };
    const Case cases[] = {
        {"the password", db->file(), "secret", nullptr, TRV_OK},
        {"the stash only", db->file(), nullptr, stash.c_str(), TRV_OK},
        {"a wrong password", db->file(), "wrong", nullptr, TRV_ERROR_BAD_KEYFILE_PASSWORD},
        {"an expired password", expired.file(), "secret", nullptr, 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment;
        ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, c.file.c_str(), 0), TRV_OK);
        if (c.password != nullptr) {
            ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, c.password, 0), TRV_OK);
        }
        if (c.stash != nullptr) {
            ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_STASH, c.stash, 0), TRV_OK);
        }
        EXPECT_EQ(trv_environment_init(environment.get()), c.code);
        EXPECT_EQ(environment.get()->context != nullptr, c.code == TRV_OK);
        if (c.file == db->file()) {
            TRVKM_DB_HANDLE handle = 0;
            EXPECT_EQ(TRVKM_OpenKeyDb(c.file.c_str(), "secret", &handle), 0);
            if (handle != 0) {
                EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
            }
        }
    }
}

trv_sid_cache_data* noSession(const unsigned char*, int, int)
{
    return nullptr;
}
void keepSession(const trv_sid_cache_data*, const unsigned char*, int, int) {}
void dropSession(const unsigned char*, int, int) {}
void freeSession(trv_sid_cache_data*) {}

// An application's session cache takes the place of the context's lists.
TEST_F(KeyContextTest, InitInstallsAnApplicationSessionCache)
{
    std::unique_ptr<KeyDbFixture> db = databaseWithCA("appcache.kdb");
    db->close();
    const trv_sid_cache_callbacks callbacks {noSession, keepSession, dropSession, freeSession};
    Environment environment;
    ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, db->file().c_str(), 0), TRV_OK);
    ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, db->password().c_str(), 0), TRV_OK);
    ASSERT_EQ(trv_attribute_set_callback(environment.get(), TRV_SID_CACHE_CALLBACKS, &callbacks), TRV_OK);
    ASSERT_EQ(trv_environment_init(environment.get()), TRV_OK);
    EXPECT_TRUE(environment.get()->context->sidCache->usesApplicationCache());
}

}  // namespace
}  // namespace ssltest
