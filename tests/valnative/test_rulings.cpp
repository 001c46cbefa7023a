// The openssl-made cases of make-rulings.sh: who may issue, name
// constraints and policies whether marked critical or not, a CA rolling its
// key, a directory-named distribution point, loops of reissued
// certificates, and the codes no other fixture reaches.  Each case is built
// from its end entity through the PKIX validator, the X.509 one and a
// manager as the key-management library makes it; openssl verify's verdict
// on the same certificates stands beside it (verify.tsv).  The key
// database cases go through TRVKM_ValidateCertChain over the real file
// store; a manager's list may hold a null member.
#include "trverrorcodes.h"
#include "memorysource.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "trvasncrlrecord.h"
#include "trvasnkeyrecord.h"
#include "trvdbmanager.h"
#include "trvdbutility.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvvalcrl.h"

#include <map>

using namespace valtest;

namespace {

std::string rulings(const std::string& name)
{
    return std::string(TRV_RULINGS_DIR) + "/" + name;
}

Bytes rulingCertificate(const std::string& name)
{
    const auto blocks = fixture::readPem(rulings(name + ".pem"), "CERTIFICATE");
    EXPECT_EQ(blocks.size(), 1u) << name;
    return blocks.empty() ? Bytes() : blocks[0];
}

Bytes rulingList(const std::string& name)
{
    const auto blocks = fixture::readPem(rulings(name + ".pem"), "X509 CRL");
    EXPECT_EQ(blocks.size(), 1u) << name;
    return blocks.empty() ? Bytes() : blocks[0];
}

std::unique_ptr<x509_certificate> decoded(const Bytes& der)
{
    auto cert = std::make_unique<x509_certificate>();
    EXPECT_EQ(decode(*cert, der), 0);
    return cert;
}

std::string opensslVerdict(const std::string& row)
{
    for (const auto& line : fixture::readLines(rulings("verify.tsv"))) {
        const size_t tab = line.find('\t');
        if (line.substr(0, tab) == row)
            return line.substr(tab + 1);
    }
    return "missing";
}

struct Sources {
    MemorySource trust, cas, crls;

    Sources(const std::vector<std::string>& certificates, const std::vector<std::string>& lists)
    {
        trust.store().certificates.push_back(rulingCertificate("root"));
        for (const auto& c : certificates)
            cas.store().certificates.push_back(rulingCertificate(c));
        for (const auto& c : lists)
            crls.store().crls.push_back(rulingList(c));
    }
    SourceList crlSources() { return crls.store().crls.empty() ? SourceList() : SourceList{&crls}; }
};

struct Case {
    const char* name;
    std::vector<std::string> cas;   // the certificate source, besides the trusted root
    std::vector<std::string> crls;
    const char* leaf;
    int pkix, x509, manager;
    const char* openssl;            // verify.tsv row and its verdict, or null
    const char* verdict;
    bool authorityListsOnly = false;   // the CRL source answers getARLs only
};

const Case kCases[] = {
    // An end entity without basic constraints issues for any name.
    {"EndEntityIssues", {"ca", "plain"}, {}, "victim", TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT,
     TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA, TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA, "victim", "79"},
    // A version 1 CA cannot say what it is and still issues under the
    // X.509 method (openssl takes no version 1 intermediate); it is a CA
    // when its revocation is looked up.
    {"Version1Issuer", {"v1ca"}, {}, "v1leaf", TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, 0, 0, "v1-issuer",
     "79"},
    {"Version1IssuerOnAnAuthorityList", {"v1ca"}, {"crl-root-revokes-v1ca"}, "v1leaf",
     TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, nullptr,
     nullptr, true},
    {"NonCriticalNameConstraintsOutside", {"ncca"}, {}, "nc-outside", TRVVAL_ERR_NAME_CONSTRAINTS_NOT_CRITICAL,
     TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED, "nc-outside", "47"},
    {"NonCriticalNameConstraintsInside", {"ncca"}, {}, "nc-inside", TRVVAL_ERR_NAME_CONSTRAINTS_NOT_CRITICAL, 0, 0,
     "nc-inside", "OK"},
    // The CA's list is signed by its new key; the certificate was issued
    // under the old one.
    {"RolledKeysListRevokes", {"roll-old", "roll-new", "roll-new-with-old", "roll-old-with-new"}, {"crl-roll-new"},
     "roll-leaf-revoked", TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, "roll-revoked",
     "23"},
    {"RolledKeysListPasses", {"roll-old", "roll-new", "roll-new-with-old", "roll-old-with-new"}, {"crl-roll-new"},
     "roll-leaf-good", 0, 0, 0, "roll-good", "OK"},
    // Lists of the CA's name signed by a key the root never certified, and
    // by a certificate without cRLSign (RFC 5280 6.3.3 (f)), revoke
    // nothing.  openssl refuses to do without the first list's signer (54)
    // and takes the second list (23).
    {"ListOfAnUncertifiedKey", {"roll-old", "roll-rogue"}, {"crl-roll-rogue"}, "roll-leaf-good", 0, 0, 0,
     "roll-rogue", "54"},
    {"ListOfAKeyThatMayNotSignLists", {"roll-old", "roll-nocrlsign"}, {"crl-roll-nocrlsign"}, "roll-leaf-good", 0, 0,
     0, "roll-nocrlsign", "23"},
    // The new key reached only through its self-issued certificate.
    {"NewKeyThroughTheOld", {"roll-old", "roll-new-with-old"}, {"crl-roll-new"}, "roll-leaf-newkey", 0, 0, 0,
     "roll-newkey", "OK"},
    {"DirectoryNamedPoint", {"ca"}, {"crl-ca-dp"}, "dp-leaf", TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT,
     TRVVAL_ERR_REVOKED_CERT, "dp-revoked", "23"},
    // The point is the issuer's name with the relative name after its last
    // RDN; the list names that whole name as its own point.
    {"RelativelyNamedPoint", {"ca"}, {"crl-ca-reldp"}, "rel-dp-leaf", TRVVAL_ERR_REVOKED_CERT,
     TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT, "reldp-revoked", "23"},
    // Certificates of the same subject and key are one issuer, however
    // often reissued, and a copy of the root is not certified by it.
    {"ReissuedCertificatesCertifyingEachOther", {"cycle-a1", "cycle-a2", "cycle-a3", "cycle-b1", "cycle-b2",
     "cycle-b3"}, {}, "cycle-leaf", TRVVAL_ERR_NO_CHAIN_BUILT, TRVVAL_ERR_NO_CHAIN_BUILT, TRVVAL_ERR_NO_CHAIN_BUILT,
     nullptr, nullptr},
    {"CopyOfTheTrustedRoot", {}, {}, "root-again", TRVVAL_ERR_NO_CHAIN_BUILT, TRVVAL_ERR_NO_CHAIN_BUILT,
     TRVVAL_ERR_NO_CHAIN_BUILT, nullptr, nullptr},
    // The remaining codes.  TRVVAL_ERR_BAD_ACCEPTABLE_POLICIES cannot be
    // reached: the initial policy set stands for every policy (there are no
    // caller inputs, and mappings leave such a set alone), and the
    // acceptable set is empty past the check before it only where that
    // check has answered TRVVAL_ERR_CERT_POLICIES_NOT_ACCEPTABLE.
    {"CriticalIssuerAltNameOfNoKnownForm", {"ian-ca"}, {}, "ian-leaf", TRVVAL_ERR_UNRECOGNIZED_ISSUERALTNAME,
     TRVVAL_ERR_UNRECOGNIZED_ISSUERALTNAME, TRVVAL_ERR_UNRECOGNIZED_ISSUERALTNAME, "ian-ca", "34"},
    {"EmptySubjectNonCriticalAltName", {"ca"}, {}, "nameless", TRVVAL_ERR_MISSING_SUBJECTALTNAME, 0, 0, nullptr,
     nullptr},
    {"EmptySubjectCriticalAltName", {"ca"}, {}, "nameless-crit", 0, 0, 0, nullptr, nullptr},
    {"UniqueIdsDiffer", {"uid-ca"}, {}, "uid-leaf", TRVVAL_ERR_UNIQUEID_MISMATCH, 0, 0, "uid", "OK"},
    {"SubtreeMinimum", {"nc-min"}, {}, "nc-min-leaf", TRVVAL_ERR_NAME_CONSTRAINTS_MIN_NOT_ZERO,
     TRVVAL_ERR_NAME_CONSTRAINTS_MIN_NOT_ZERO, TRVVAL_ERR_NAME_CONSTRAINTS_MIN_NOT_ZERO, "nc-min", "49"},
    {"SubtreeMaximum", {"nc-max"}, {}, "nc-max-leaf", TRVVAL_ERR_NAME_CONSTRAINTS_MAX_PRESENT,
     TRVVAL_ERR_NAME_CONSTRAINTS_MAX_PRESENT, TRVVAL_ERR_NAME_CONSTRAINTS_MAX_PRESENT, nullptr, nullptr},
    {"SubtreeOfRegisteredId", {"nc-rid"}, {}, "nc-rid-leaf", TRVVAL_ERR_UNSUPPORTED_NAME_CONSTRAINT,
     TRVVAL_ERR_UNSUPPORTED_NAME_CONSTRAINT, TRVVAL_ERR_UNSUPPORTED_NAME_CONSTRAINT, nullptr, nullptr},
    {"EmptyPolicyConstraints", {"pc-empty"}, {}, "pc-empty-leaf", TRVVAL_ERR_EMPTY_POLICY_CONSTRAINTS, 0, 0, nullptr,
     nullptr},
    // Critical policies of the CA and the end entity with nothing in
    // common: the PKIX method's acceptable set empties (RFC 5280 at its
    // default inputs, and openssl, accept the path).
    {"CriticalPoliciesDisjoint", {"pol-ca"}, {}, "pol-leaf", TRVVAL_ERR_CERT_POLICIES_NOT_ACCEPTABLE, 0, 0, "pol",
     "OK"},
    // The same list as version 2 and as version 1 with its critical
    // issuing distribution point: only a version 2 list may carry one.
    {"Version2ListRevokes", {"ca"}, {"crl-ca-v2crit"}, "plain", TRVVAL_ERR_REVOKED_CERT, TRVVAL_ERR_REVOKED_CERT,
     TRVVAL_ERR_REVOKED_CERT, nullptr, nullptr},
    {"Version1ListWithCriticalExtensionIgnored", {"ca"}, {"crl-ca-v1crit"}, "plain", 0, 0, 0, nullptr, nullptr},
};

class Rulings : public ::testing::TestWithParam<Case> {};

TEST_P(Rulings, BuiltFromTheEndEntity)
{
    const Case& c = GetParam();
    Sources s(c.cas, c.crls);
    s.crls.store().answerCRLs = !c.authorityListsOnly;
    const auto leaf = decoded(rulingCertificate(c.leaf));
    EXPECT_EQ(makeValidator(true, {&s.trust}, {&s.cas}, s.crlSources())->validateCertificate(*leaf, nullptr), c.pkix);
    EXPECT_EQ(makeValidator(false, {&s.trust}, {&s.cas}, s.crlSources())->validateCertificate(*leaf, nullptr), c.x509);
    s.cas.store().requests = 0;
    EXPECT_EQ(makeManager({&s.trust}, {&s.cas}, s.crlSources())->validateCertificate(*leaf, nullptr), c.manager);
    // Searches that end: each issuer is tried once on a path, however
    // often it was reissued.
    EXPECT_LT(s.cas.store().requests, 40);
    if (c.openssl) {
        EXPECT_EQ(opensslVerdict(c.openssl), c.verdict);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Rulings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Rulings, VersionOfAListWithACriticalExtension)
{
    for (const auto& [name, code] : std::map<std::string, int>{{"crl-ca-v2crit", 0},
                                                                 {"crl-ca-v1crit", TRVVAL_ERR_VER_EXCLUDES_CRIT_EXTNS}}) {
        auto list = std::make_unique<CertificateList>();
        ASSERT_EQ(decode(*list, rulingList(name)), 0);
        EXPECT_EQ(TRVValCRL(list.release()).validateVersion(), code) << name;
    }
}

// A fresh key database holding the trusted root, reached by handle.
class KeyDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!trvtest::fileStoreLoads()) {
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        }
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file("keys.kdb").c_str(), "pw", 0, &handle), 0);
        hold = std::make_unique<KMCMSDBEntryHold>(handle);
        ASSERT_NE(hold->manager(), nullptr);
        TRVASNKeyRecord record;
        ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
        const Bytes der = rulingCertificate("root");
        TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), record.entry.certificate.value());
        TRVDBUtility::recordIDToASN(0, record.recordID);
        KMCMS_ConvertToTRVASNLabelString("root", record.label);
        ASSERT_EQ(record.flags.set_value(1), 0);
        hold->manager()->insertKey(record);
    }
    void TearDown() override
    {
        hold.reset();
        if (handle != 0) {
            EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        }
    }

    void storeList(const std::string& name)
    {
        TRVASNCRLRecord record;
        const Bytes der = rulingList(name);
        TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), record.crl);
        TRVDBUtility::recordIDToASN(0, record.recordID);
        KMCMS_ConvertToTRVASNLabelString(name.c_str(), record.label);
        hold->manager()->insertCRL(record);
    }
    // The certificates in TRVKM_ValidateCertChain's framing (3-byte length
    // before each DER certificate), the one to validate first.
    int validate(const std::vector<std::string>& names, TRVKM_BOOL& valid)
    {
        Bytes chain;
        for (const auto& n : names) {
            const Bytes der = rulingCertificate(n);
            for (int shift : {16, 8, 0})
                chain.push_back(static_cast<unsigned char>(der.size() >> shift));
            chain.insert(chain.end(), der.begin(), der.end());
        }
        valid = 7;
        return TRVKM_ValidateCertChain(handle, chain.data(), static_cast<unsigned int>(chain.size()), &valid);
    }

    trvtest::ScratchDir dir;
    TRVKM_DB_HANDLE handle = 0;
    std::unique_ptr<KMCMSDBEntryHold> hold;
};

TEST_F(KeyDatabase, AnEndEntityIssuingIsRefused)
{
    TRVKM_BOOL valid = 0;
    EXPECT_EQ(validate({"victim", "plain", "ca"}, valid), TRVKM_ERR_VALIDATION_KEY_BASIC_CONSTRAINTS);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(validate({"plain", "ca"}, valid), 0);
    EXPECT_EQ(valid, 1);
}

// The database keeps lists by their issuer's name, not by the point's.
TEST_F(KeyDatabase, AListOfADirectoryNamedPointRevokes)
{
    TRVKM_BOOL valid = 0;
    EXPECT_EQ(validate({"dp-leaf", "ca"}, valid), 0);
    storeList("crl-ca-dp");
    EXPECT_NE(validate({"dp-leaf", "ca"}, valid), 0);
    EXPECT_EQ(valid, 0);
}

TEST(Manager, PassesOverANullMember)
{
    Sources s({"ca"}, {});
    auto list = std::make_unique<TRVPtrContainer<TRVPrioritySet<TRVValidator*> > >(OWNERSHIP_OWNED);
    list->insert(nullptr);
    TRVVALManager none(list.get(), TRVVALManager::OWNERSHIP_NOT_OWNED);
    const auto leaf = decoded(rulingCertificate("plain"));
    EXPECT_EQ(none.validateCertificate(*leaf, nullptr), TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR);
    list->insert(makeValidator(true, {&s.trust}, {&s.cas}, {}).release());
    TRVVALManager manager(list.release(), TRVVALManager::OWNERSHIP_OWNED);
    const std::unique_ptr<TRVVALManager> copy(manager.duplicate());
    for (TRVVALManager* m : {&manager, copy.get()}) {
        EXPECT_EQ(m->validateCertificate(*leaf, nullptr), 0);
        const TRVVALChainResult built = m->buildCertificateChain(*leaf, nullptr);
        const std::unique_ptr<TRVASNCertificateContainer> chain(built.chain);
        ASSERT_EQ(built.code, 0);
        EXPECT_EQ(m->validateCertificateChain(*chain), 0);
    }
}

}  // namespace
