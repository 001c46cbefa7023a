// The validators of the plug-in, made by TRVValidator::create over
// in-memory sources: registration, the issuer search, revocation and the
// PKIX checks, beside openssl verify's verdicts (chain-verify.tsv, written
// by make-chain-fixtures.sh).
#include "trverrorcodes.h"
#include "memorysource.h"
#include "trvvalexception.h"
#include "valnativeglobal.h"

#include <algorithm>
#include <map>
#include <stdexcept>

using namespace valtest;

namespace {

std::map<std::string, std::string> opensslVerdicts()
{
    std::map<std::string, std::string> out;
    for (const auto& line : fixture::readLines(fixture::path("valnative/chain-verify.tsv"))) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

std::unique_ptr<TRVASNCertificateContainer> chainOf(const std::vector<std::string>& names)
{
    auto chain = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
    for (const auto& n : names)
        chain->push_back(certificate(n).release());
    return chain;
}

MemorySource sourceOf(const std::vector<std::string>& certificates, const std::vector<std::string>& crls = {})
{
    MemorySource source;
    for (const auto& c : certificates)
        source.addCertificate(c);
    for (const auto& c : crls) {
        const auto blocks = fixture::readPem(fixture::path("valnative/" + c), "X509 CRL");
        EXPECT_EQ(blocks.size(), 1u) << c;
        source.store().crls.insert(source.store().crls.end(), blocks.begin(), blocks.end());
    }
    return source;
}

TEST(Validators, MadeByMethodWithTheirIdentity)
{
    MemorySource none;
    const auto x509 = makeValidator(false, {}, {}, {});
    const auto pkix = makeValidator(true, {}, {}, {});
    ASSERT_TRUE(x509 && pkix);
    EXPECT_EQ(std::string(x509->getInstanceName().c_str()), "TRVNativeValidator");
    EXPECT_EQ(std::string(pkix->getInstanceName().c_str()), "TRVPKIXValidator");
    EXPECT_TRUE(pkix->isKindOf("TRVNativeValidator"));
    EXPECT_TRUE(pkix->isKindOf("TRVValidator"));
    EXPECT_FALSE(x509->isKindOf("TRVPKIXValidator"));
    const std::unique_ptr<TRVValidator> copy(pkix->duplicate());
    EXPECT_EQ(std::string(copy->getInstanceName().c_str()), "TRVPKIXValidator");
}

TEST(Validators, RegistrationRefusesASecondGlobalAndOtherArguments)
{
    const auto code = [](const std::function<void()>& f, const std::string& message) {
        try {
            f();
        } catch (const TRVVALException& e) {
            EXPECT_EQ(std::string(e.getMessage().c_str()), message);
            return e.getError();
        }
        return 0;
    };
    {
        ValNativeGlobal first;
        EXPECT_EQ(code([] { ValNativeGlobal second; },
                       "Attempted to instantiate multiple instances of class ValNativeGlobal."),
                  TRV_ERR_MULTIPLE_OBJECT_INSTANTIATION);
    }
    EXPECT_EQ(code([] { ValNativeGlobal::libraryFunction(nullptr); }, "args cannot be NULL"), TRV_ERR_INVALID_ARGUMENT);
    TRVVALMethod::OBJECT object(nullptr, nullptr);
    EXPECT_EQ(code([&] { ValNativeGlobal::libraryFunction(&object); }, "Invalid object passed through args"),
              TRV_ERR_INVALID_ARGUMENT);
}

// The search: root R trusted, CA I and leaf L (make-fixtures.sh).
class Search : public ::testing::TestWithParam<bool> {
protected:
    MemorySource trust = sourceOf({"root.pem"});
};

TEST_P(Search, BuildsRootFirstAndRefusesOtherOrders)
{
    MemorySource cas = sourceOf({"ca.pem"});
    const auto validator = makeValidator(GetParam(), {&trust}, {&cas}, {});
    const TRVVALChainResult built = validator->buildCertificateChain(*certificate("leaf.pem"), nullptr);
    ASSERT_EQ(built.code, 0);
    const std::unique_ptr<TRVASNCertificateContainer> chain(built.chain);
    ASSERT_EQ(chain->size(), 3u);
    EXPECT_EQ(encode(*(*chain)[0]), certificateDer("root.pem"));
    EXPECT_EQ(encode(*(*chain)[1]), certificateDer("ca.pem"));
    EXPECT_EQ(encode(*(*chain)[2]), certificateDer("leaf.pem"));

    EXPECT_EQ(validator->validateCertificateChain(*chainOf({"root.pem", "ca.pem", "leaf.pem"})), 0);
    EXPECT_EQ(validator->validateCertificateChain(*chainOf({"leaf.pem", "ca.pem", "root.pem"})), TRVVAL_ERR_ROOT_NOT_TRUSTED);
    EXPECT_EQ(validator->validateCertificateChain(*chainOf({})), TRVVAL_ERR_NO_CHAIN_BUILT);
    // The CA given by the caller instead of a source.
    const auto bare = makeValidator(GetParam(), {&trust}, {}, {});
    EXPECT_EQ(bare->validateCertificate(*certificate("leaf.pem"), chainOf({"ca.pem"}).get()), 0);
    EXPECT_EQ(bare->validateCertificate(*certificate("leaf.pem"), nullptr), TRVVAL_ERR_NO_CHAIN_BUILT);
}

// The caller's certificates are checked where they lie; one that has no
// DER encoding still ends the request with the runtime's family code, and
// a built chain hands out copies that outlive the caller's objects.
TEST_P(Search, CallersCertificatesStayTheirs)
{
    MemorySource cas = sourceOf({"ca.pem"});
    const auto validator = makeValidator(GetParam(), {&trust}, {&cas}, {});
    auto chain = chainOf({"root.pem", "ca.pem"});
    chain->push_back(new x509_certificate());
    EXPECT_EQ(validator->validateCertificateChain(*chain), TRVVAL_ERR_ASN_ERROR);
    EXPECT_EQ(validator->validateCertificate(x509_certificate(), nullptr), TRVVAL_ERR_ASN_ERROR);

    auto leaf = certificate("leaf.pem");
    const TRVVALChainResult built = validator->buildCertificateChain(*leaf, nullptr);
    ASSERT_EQ(built.code, 0);
    const std::unique_ptr<TRVASNCertificateContainer> out(built.chain);
    ASSERT_EQ(out->size(), 3u);
    EXPECT_NE((*out)[2], leaf.get());
    leaf.reset();
    EXPECT_EQ(encode(*(*out)[2]), certificateDer("leaf.pem"));
}

TEST_P(Search, TriesTheNextCandidateAfterAFailedPath)
{
    MemorySource cas = sourceOf({"ca-expired.pem", "ca.pem"});
    const auto validator = makeValidator(GetParam(), {&trust}, {&cas}, {});
    const TRVVALChainResult built = validator->buildCertificateChain(*certificate("leaf.pem"), nullptr);
    ASSERT_EQ(built.code, 0);
    const std::unique_ptr<TRVASNCertificateContainer> chain(built.chain);
    ASSERT_EQ(chain->size(), 3u);
    EXPECT_EQ(encode(*(*chain)[1]), certificateDer("ca.pem"));

    MemorySource expired = sourceOf({"ca-expired.pem"});
    const TRVVALChainResult failed =
        makeValidator(GetParam(), {&trust}, {&expired}, {})->buildCertificateChain(*certificate("leaf.pem"), nullptr);
    EXPECT_EQ(failed.code, TRVVAL_ERR_CERT_EXPIRED);
    EXPECT_EQ(failed.chain, nullptr);
}

TEST_P(Search, NeverTriesAnIssuerOfAnotherKeyIdentifier)
{
    // Tried, it would fail its signature (TRVVAL_ERR_SIGNATURE_MISMATCH).
    MemorySource other = sourceOf({"ca-otherkey.pem"});
    EXPECT_EQ(makeValidator(GetParam(), {&trust}, {&other}, {})->validateCertificate(*certificate("leaf.pem"), nullptr),
              TRVVAL_ERR_NO_CHAIN_BUILT);
}

// A certificate is an anchor when a trust point holds it, not when one
// holds another of its name: the CA's other key trusted alone anchors
// nothing, and the trust points' answer for that name, got while the
// leaf's issuers were sought, must not make the sources' CA an anchor.
// Without trust points a self-signed certificate from the sources is one.
TEST_P(Search, AnAnchorIsATrustedCertificateNotItsName)
{
    const struct {
        std::vector<std::string> trusted;
        std::vector<std::string> sources;
        int code;
    } cases[] = {
        {{"ca-otherkey.pem"}, {"ca.pem"}, TRVVAL_ERR_NO_CHAIN_BUILT},
        {{"ca-otherkey.pem", "root.pem"}, {"ca.pem"}, 0},
        {{}, {"ca.pem", "root.pem"}, 0},
    };
    for (const auto& c : cases) {
        MemorySource anchors = sourceOf(c.trusted);
        MemorySource cas = sourceOf(c.sources);
        SourceList trustPoints;
        if (!c.trusted.empty())
            trustPoints.push_back(&anchors);
        EXPECT_EQ(makeValidator(GetParam(), trustPoints, {&cas}, {})->validateCertificate(*certificate("leaf.pem"), nullptr),
                  c.code)
            << c.trusted.size() << " trusted";
    }
}

// A trust point's certificate that the sources give again is an anchor by
// the answer the trust points gave for its name, so trying it after the
// first path failed asks them nothing more: the leaf's subject, the CA's
// name and the root's, once each.
TEST_P(Search, ATrustedCertificateMetAgainIsAnAnchorWithoutAsking)
{
    MemorySource cas = sourceOf({"ca-expired.pem", "root.pem"});
    EXPECT_EQ(makeValidator(GetParam(), {&trust}, {&cas}, {})->validateCertificate(*certificate("leaf.pem"), nullptr),
              TRVVAL_ERR_CERT_EXPIRED);
    EXPECT_EQ(trust.store().requests, 3);
}

// An authority key identifier that does not decode ends each request
// with the runtime's family code, however often it is met.
TEST_P(Search, AnUnreadableAuthorityKeyIdentifierFailsEachTime)
{
    Bytes der = certificateDer("leaf.pem");
    const Bytes oid = {0x06, 0x03, 0x55, 0x1d, 0x23};
    const auto at = std::search(der.begin(), der.end(), oid.begin(), oid.end());
    ASSERT_NE(at, der.end());
    const auto sequence = at + oid.size() + 2;   // past the OCTET STRING's identifier and length
    ASSERT_EQ(*sequence, 0x30);
    *sequence = 0x31;
    x509_certificate leaf;
    ASSERT_EQ(decode(leaf, der), 0);
    MemorySource cas = sourceOf({"ca.pem"});
    const auto validator = makeValidator(GetParam(), {&trust}, {&cas}, {});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(validator->validateCertificate(leaf, nullptr), TRVVAL_ERR_ASN_ERROR) << i;
}

TEST_P(Search, AThrowingTrustPointStopsNothing)
{
    MemorySource broken;
    broken.store().fail = [] { throw TRVDBException("test", 1, 574001, "store down"); };
    MemorySource cas = sourceOf({"ca.pem"});
    const auto validator = makeValidator(GetParam(), {&broken, &trust}, {&cas}, {});
    EXPECT_EQ(validator->validateCertificate(*certificate("leaf.pem"), nullptr), 0);
    EXPECT_GT(broken.store().requests, 0);
}

TEST_P(Search, CertificatesCertifyingEachOtherEndTheSearch)
{
    // Cycle A is certified by B and B by A; neither reaches the root.
    MemorySource cas = sourceOf({"cycle-a.pem", "cycle-b.pem"});
    const auto validator = makeValidator(GetParam(), {&trust}, {&cas}, {});
    EXPECT_EQ(validator->validateCertificate(*certificate("cycle-leaf.pem"), nullptr), TRVVAL_ERR_NO_CHAIN_BUILT);
    EXPECT_LT(cas.store().requests, 10);
}

TEST_P(Search, PathsAndSearchesAreBounded)
{
    MemorySource cas;
    for (const char* file : {"line-cas.pem", "net-cas.pem"}) {
        const auto blocks = fixture::readPem(fixture::path(std::string("valnative/") + file), "CERTIFICATE");
        cas.store().certificates.insert(cas.store().certificates.end(), blocks.begin(), blocks.end());
    }
    const auto validator = makeValidator(GetParam(), {&trust}, {&cas}, {});
    // Root, 30 CAs and the leaf: 32 certificates.  With 33 CAs the path
    // would be 35 long.
    const TRVVALChainResult built = validator->buildCertificateChain(*certificate("line-leaf31.pem"), nullptr);
    ASSERT_EQ(built.code, 0);
    EXPECT_EQ(std::unique_ptr<TRVASNCertificateContainer>(built.chain)->size(), 32u);
    EXPECT_EQ(validator->validateCertificate(*certificate("line-leaf.pem"), nullptr), TRVVAL_ERR_NO_CHAIN_BUILT);
    // 4^7 paths through the net, none to an anchor: the search stops after
    // 4,096 vertices, each asked for its issuers once at most.
    cas.store().requests = 0;
    EXPECT_EQ(validator->validateCertificate(*certificate("net-leaf.pem"), nullptr), TRVVAL_ERR_NO_CHAIN_BUILT);
    EXPECT_LE(cas.store().requests, 4097);
    EXPECT_GT(cas.store().requests, 1000);
}

INSTANTIATE_TEST_SUITE_P(Methods, Search, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PKIX" : "X509"; });

struct RevocationCase {
    const char* name;
    const char* leaf;
    std::vector<std::string> crls;   // of the one CRL source; "none": no source
    int expected;
    const char* openssl;             // chain-verify.tsv entry and its verdict, or null
    const char* verdict;
};

const RevocationCase kRevocations[] = {
    {"RevokedLeaf", "leaf-cdp.pem", {"crl-ca-revoked.pem"}, TRVVAL_ERR_REVOKED_CERT, "revoked-leaf", "23"},
    {"RevokedCAByARL", "leaf.pem", {"crl-root-revoked-ca.pem", "crl-ca-empty.pem"}, TRVVAL_ERR_REVOKED_CERT, "revoked-ca", "23"},
    {"ListedNowhere", "leaf.pem", {"crl-root-empty.pem", "crl-ca-empty.pem"}, 0, nullptr, nullptr},
    // Soft fail: openssl refuses the expired list (12) and the list of
    // another distribution point (44, outside its scope); here both are
    // passed over, as is a missing list.
    {"ExpiredListPassedOver", "leaf-cdp.pem", {"crl-ca-expired.pem"}, 0, "expired-crl", "12,23"},
    {"OtherDistributionPoint", "leaf-cdp.pem", {"crl-ca-otheridp.pem"}, 0, "other-idp", "44"},
    {"NoListFound", "leaf-cdp.pem", {}, 0, nullptr, nullptr},
    {"CriticalUriOnlyPoint", "leaf-cdp-uri.pem", {"crl-ca-revoked.pem"}, TRVVAL_ERR_UNKNOWN_CRL_DIST_PTS, nullptr, nullptr},
    {"CriticalPointNoSource", "leaf-cdp.pem", {"none"}, TRVVAL_ERR_NO_CRLS_FOR_CRL_DIST_PTS, nullptr, nullptr},
};

class Revocation : public ::testing::TestWithParam<std::tuple<RevocationCase, bool> > {};

TEST_P(Revocation, ListsOfTheSourcesDecide)
{
    const RevocationCase& c = std::get<0>(GetParam());
    MemorySource trust = sourceOf({"root.pem"});
    MemorySource cas = sourceOf({"ca.pem"});
    const bool none = c.crls.size() == 1 && c.crls[0] == "none";
    MemorySource crls = sourceOf({}, none ? std::vector<std::string>() : c.crls);
    const auto validator = makeValidator(std::get<1>(GetParam()), {&trust}, {&cas}, none ? SourceList() : SourceList{&crls});
    EXPECT_EQ(validator->validateCertificate(*certificate(c.leaf), nullptr), c.expected);
    if (c.openssl) {
        EXPECT_EQ(opensslVerdicts().at(c.openssl), c.verdict);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Revocation, ::testing::Combine(::testing::ValuesIn(kRevocations), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<RevocationCase, bool> >& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "PKIX" : "X509");
                         });

TEST(Revocation, CertificatesAboveTheEndEntityAreLookedUpAsAuthorities)
{
    MemorySource trust = sourceOf({"root.pem"});
    MemorySource cas = sourceOf({"ca.pem"});
    MemorySource crls = sourceOf({}, {"crl-root-revoked-ca.pem", "crl-ca-revoked.pem"});
    const auto validator = makeValidator(true, {&trust}, {&cas}, {&crls});
    // ARLs only: the CA is found revoked by the root's list.
    crls.store().answerCRLs = false;
    EXPECT_EQ(validator->validateCertificate(*certificate("leaf.pem"), nullptr), TRVVAL_ERR_REVOKED_CERT);
    // Without the root's list the CA stands; the leaf revoked on the CA's
    // list is found through getCRLs alone.
    crls.store().crls.erase(crls.store().crls.begin());
    EXPECT_EQ(validator->validateCertificate(*certificate("leaf-cdp.pem"), nullptr), 0);
    crls.store().answerCRLs = true;
    crls.store().answerARLs = false;
    EXPECT_EQ(validator->validateCertificate(*certificate("leaf-cdp.pem"), nullptr), TRVVAL_ERR_REVOKED_CERT);
}

TEST(Revocation, FailingSourcesBySort)
{
    MemorySource trust = sourceOf({"root.pem"});
    MemorySource cas = sourceOf({"ca.pem"});
    MemorySource crls;
    // Every request raising the store's exception: no source answered.
    crls.store().fail = [] { throw TRVDBException("test", 1, 574001, "store down"); };
    EXPECT_EQ(makeValidator(true, {&trust}, {&cas}, {&crls})->validateCertificate(*certificate("leaf.pem"), nullptr),
              TRVVAL_ERR_NO_AVAILABLE_CRL_DATASOURCE);
    // Anything that is not a TRVException ends the path with TRVVAL_ERR_UNKNOWN_ERROR.
    crls.store().fail = [] { throw std::runtime_error("not ours"); };
    EXPECT_EQ(makeValidator(true, {&trust}, {&cas}, {&crls})->validateCertificate(*certificate("leaf.pem"), nullptr),
              TRVVAL_ERR_UNKNOWN_ERROR);
}

struct PkixCase {
    const char* name;
    const char* ca;
    const char* leaf;
    int pkix;
    int x509;              // name constraints and explicit policies too, critical or not
    const char* openssl;   // chain-verify.tsv entry and its verdict, or null
    const char* verdict;
};

const PkixCase kPkix[] = {
    {"Permitted", "ca-nc-permit.pem", "pkix-a.pem", 0, 0, "nc-permitted", "OK"},
    {"NotPermitted", "ca-nc-permit.pem", "pkix-b.pem", TRVVAL_ERR_NAME_NOT_PERMITTED, TRVVAL_ERR_NAME_NOT_PERMITTED,
     "nc-not-permitted", "47"},
    {"Excluded", "ca-nc-exclude.pem", "pkix-a.pem", TRVVAL_ERR_NAME_EXCLUDED, TRVVAL_ERR_NAME_EXCLUDED, "nc-excluded",
     "48"},
    {"ExplicitPolicyMissing", "ca-explicit.pem", "pkix-a.pem", TRVVAL_ERR_BAD_CERT_POLICIES,
     TRVVAL_ERR_BAD_CERT_POLICIES, "explicit-none", "43"},
    {"ExplicitPolicyPresent", "ca-explicit.pem", "pkix-pol.pem", 0, 0, "explicit-policy", "OK"},
    {"ExplicitPolicyFarAway", "ca-explicit-huge.pem", "pkix-a.pem", 0, 0, nullptr, nullptr},
    {"NameConstraintsNotCritical", "ca-nc-noncrit.pem", "pkix-a.pem", TRVVAL_ERR_NAME_CONSTRAINTS_NOT_CRITICAL, 0,
     nullptr, nullptr},
    {"BasicConstraintsNotCritical", "ca-bc-noncrit.pem", "pkix-a.pem", TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT,
     0, nullptr, nullptr},
    {"CriticalMappings", "ca-map-crit.pem", "pkix-a.pem", TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL,
     TRVVAL_ERR_UNKNOWN_CRIT_XTNS, nullptr, nullptr},
};

class Pkix : public ::testing::TestWithParam<PkixCase> {};

TEST_P(Pkix, BesideOpensslVerify)
{
    const PkixCase& c = GetParam();
    MemorySource trust = sourceOf({"root.pem"});
    const auto chain = chainOf({"root.pem", c.ca, c.leaf});
    EXPECT_EQ(makeValidator(true, {&trust}, {}, {})->validateCertificateChain(*chain), c.pkix);
    EXPECT_EQ(makeValidator(false, {&trust}, {}, {})->validateCertificateChain(*chain), c.x509);
    if (c.openssl) {
        EXPECT_EQ(opensslVerdicts().at(c.openssl), c.verdict);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pkix, ::testing::ValuesIn(kPkix),
                         [](const ::testing::TestParamInfo<PkixCase>& info) { return std::string(info.param.name); });

}  // namespace
