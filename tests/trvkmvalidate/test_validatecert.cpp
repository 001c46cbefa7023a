// One certificate validated against a key database: what the database
// holds (trusted roots, trusted chain certificates, CRLs) against openssl
// verify's verdict on the same certificates.
#include "validatetest.h"

#include "trverrorcodes.h"
#include "trvdbdatasource.h"
#include "trvdbtrustpoints.h"
#include "trvvalmanager.h"

#include <map>
#include <sstream>
#include <vector>

using namespace kmvalidate;

namespace {

// openssl verify's verdict per case name of verify.txt ("OK" or the error).
std::string opensslVerdict(const std::string& name)
{
    std::istringstream lines(fixture::readText(fixture::path("trvkmvalidate/verify.txt")));
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, name.size() + 1, name + "\t") == 0) {
            const std::string verdict = line.substr(name.size() + 1);
            return verdict.size() > 3 && verdict.compare(verdict.size() - 3, 3, " OK") == 0 ? "OK" : verdict;
        }
    return "missing";
}

struct StoredRecord {
    const char* name;
    bool trusted;
};

struct CertCase {
    const char* title;
    std::vector<StoredRecord> records;
    std::vector<std::string> crls;
    std::string target;
    std::vector<std::string> further;
    int coreCode;
    int mappedCode;
    const char* openssl;  // the case of verify.txt that agrees, or null
};

const CertCase kCases[] = {
    {"LeafWithIntermediateGiven", {{"root", true}}, {}, "leaf", {"inter"}, 0, 0, "leaf"},
    {"LeafWithTrustedIntermediateStored", {{"root", true}, {"inter", true}}, {}, "leaf", {}, 0, 0, nullptr},
    {"LeafWithUntrustedIntermediateStored", {{"root", true}, {"inter", false}}, {}, "leaf", {},
     TRVVAL_ERR_NO_CHAIN_BUILT, TRVKM_ERR_VALIDATION, nullptr},
    {"LeafUnderUntrustedRoot", {{"root", false}}, {}, "leaf", {"inter"}, TRVVAL_ERR_NO_CHAIN_BUILT,
     TRVKM_ERR_VALIDATION, nullptr},
    {"LeafWithoutIntermediate", {{"root", true}}, {}, "leaf", {}, TRVVAL_ERR_NO_CHAIN_BUILT, TRVKM_ERR_VALIDATION,
     nullptr},
    {"ExpiredIntermediate", {{"root", true}}, {}, "leaf", {"inter-expired"}, TRVVAL_ERR_CERT_EXPIRED,
     TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD, "expired"},
    {"LeafRevokedByStoredCRL", {{"root", true}}, {"crl-inter-revokes-leaf"}, "leaf", {"inter"},
     TRVVAL_ERR_REVOKED_CERT, TRVKM_ERR_UNKNOWN, "revoked"},
    {"IntermediateWithRootCRLStored", {{"root", true}}, {"crl-root-empty"}, "inter", {}, 0, 0, nullptr},
    // Both validators refuse, PKIX the root without basic constraints
    // (575049), X.509 the revoked leaf: the last answer is the code.
    {"PlainLeafRevokedUnderPlainRoot", {{"plainroot", true}}, {"crl-plainroot-revokes-plainleaf"}, "plainleaf", {},
     TRVVAL_ERR_REVOKED_CERT, TRVKM_ERR_UNKNOWN, nullptr},
    // Self-issued certificates are judged on their own, stored or not.
    {"RootStored", {{"root", true}}, {}, "root", {}, 0, 0, nullptr},
    {"SelfSignedNotStored", {}, {}, "untrusted", {}, 0, 0, nullptr},
    // Its own key does not verify it, and no other issuer of its name is known.
    {"SelfIssuedSignedByAnotherKey", {}, {}, "mirror", {}, TRVVAL_ERR_NO_CHAIN_BUILT, TRVKM_ERR_VALIDATION, nullptr},
};

const std::map<std::string, std::string> kOpensslVerdicts = {{"leaf", "OK"}, {"expired", "10"}, {"revoked", "23"}};

class ValidateCert : public KeyDatabase, public ::testing::WithParamInterface<CertCase> {
protected:
    void fill(const CertCase& c)
    {
        for (const StoredRecord& record : c.records)
            store(record.name, record.trusted);
        for (const std::string& crl : c.crls)
            storeCRL(crl);
    }
    std::unique_ptr<TRVASNCertificateContainer> further(const CertCase& c)
    {
        if (c.further.empty())
            return nullptr;
        std::unique_ptr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
        for (const std::string& name : c.further)
            result->push_back(certificate(name).release());
        return result;
    }
};

TEST_P(ValidateCert, RaisesTheValidatorsCode)
{
    const CertCase& c = GetParam();
    fill(c);
    const auto target = certificate(c.target);
    const auto extra = further(c);
    EXPECT_EQ(trvtest::errorOf([&] { KMCMS_ValidateCert(&db(), *target, extra.get()); }), c.coreCode);
    if (c.openssl != nullptr) {
        EXPECT_EQ(opensslVerdict(c.openssl), kOpensslVerdicts.at(c.openssl));
    }
}

TEST_P(ValidateCert, IsValidMapsTheCode)
{
    const CertCase& c = GetParam();
    fill(c);
    const auto target = certificate(c.target);
    const auto extra = further(c);
    unsigned char valid = 7;
    EXPECT_EQ(KMCMS_IsValidCert(&db(), *target, extra.get(), valid), c.mappedCode);
    EXPECT_EQ(valid, c.mappedCode == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateCert, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CertCase>& info) { return info.param.title; });

// The set-up reads the database at each call: a root trusted later counts.
TEST_F(KeyDatabase, SetUpSeesTheDatabaseAsItIsNow)
{
    const auto leaf = certificate("leaf");
    const auto extra = certificates({"inter"});
    std::unique_ptr<TRVVALManager> before(KMCMS_MakeTRVVALManager(&db()));
    EXPECT_EQ(before->validateCertificate(*leaf, extra.get()), TRVVAL_ERR_NO_CHAIN_BUILT);
    store("root", true);
    std::unique_ptr<TRVVALManager> after(KMCMS_MakeTRVVALManager(&db()));
    EXPECT_EQ(after->validateCertificate(*leaf, extra.get()), 0);
    // Without a database there are no roots at all.
    std::unique_ptr<TRVVALManager> bare(KMCMS_MakeTRVVALManager(nullptr));
    EXPECT_EQ(bare->validateCertificate(*leaf, extra.get()), TRVVAL_ERR_NO_CHAIN_BUILT);
    const auto root = certificate("root");
    EXPECT_EQ(bare->validateCertificate(*root, nullptr), 0);
}

// A root without basic constraints, as this library makes its CAs: the
// PKIX validator refuses to let it sign (575049), the X.509 validator
// accepts, and the set-up answers with the first 0 (openssl verify refuses
// the root as an invalid CA, error 79).
TEST_F(KeyDatabase, X509AcceptanceOverridesAPkixRefusal)
{
    store("plainroot", true);
    const auto leaf = certificate("plainleaf");
    TRVDBTrustPoints trustPoints(db(), KMCMS_GetAlgorithmFactory());
    TRVDBDataSource sources(db());
    TRVPrioritySet<TRVDataSource*> trustSet, sourceSet;
    trustSet.insert(&trustPoints);
    sourceSet.insert(&sources);
    std::unique_ptr<TRVValidator> pkix(
        TRVValidator::create(TRVVALMethod::PKIX(&trustSet, &sourceSet, &sourceSet, KMCMS_GetAlgorithmFactory())));
    EXPECT_EQ(pkix->validateCertificate(*leaf, nullptr), TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT);
    EXPECT_EQ(trvtest::errorOf([&] { KMCMS_ValidateCert(&db(), *leaf, nullptr); }), 0);
}

// The validators keep their own duplicates: the manager outlives the
// database handle it was made from.
TEST_F(KeyDatabase, SetUpOutlivesTheDatabaseHandle)
{
    store("root", true);
    std::unique_ptr<TRVVALManager> validators(KMCMS_MakeTRVVALManager(&db()));
    hold.reset();
    ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
    handle = 0;
    const auto leaf = certificate("leaf");
    const auto extra = certificates({"inter"});
    EXPECT_EQ(validators->validateCertificate(*leaf, extra.get()), 0);
}

}  // namespace
