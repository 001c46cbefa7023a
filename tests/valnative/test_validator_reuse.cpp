// One validator object asked again and again: nothing an earlier request
// saw answers for other bytes, another key or a changed list.
#include "trverrorcodes.h"
#include "memorysource.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace valtest;

namespace {

std::unique_ptr<TRVASNCertificateContainer> chainOf(const std::vector<std::string>& names)
{
    auto chain = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
    for (const auto& n : names)
        chain->push_back(certificate(n).release());
    return chain;
}

Bytes crlDer(const std::string& name)
{
    const auto blocks = fixture::readPem(fixture::path("valnative/" + name), "X509 CRL");
    EXPECT_EQ(blocks.size(), 1u) << name;
    return blocks.empty() ? Bytes() : blocks[0];
}

// The leaf with one letter of its subject changed and its signature kept.
std::unique_ptr<x509_certificate> tamperedLeaf()
{
    Bytes der = certificateDer("leaf.pem");
    const std::string word = "Leaf";
    const auto at = std::search(der.begin(), der.end(), word.begin(), word.end());
    EXPECT_NE(at, der.end());
    if (at != der.end())
        at[3] = 'g';
    auto leaf = std::make_unique<x509_certificate>();
    EXPECT_EQ(decode(*leaf, der), 0);
    return leaf;
}

// Chains alike in their bytes but for a key or a signature, in turns.
const std::vector<std::vector<std::string> > kChains = {
    {"root.pem", "ca.pem", "leaf.pem"},
    {"root.pem", "ca-otherkey.pem", "leaf.pem"},   // the leaf's bytes under another key
    {"root.pem", "ca.pem", "leaf-badsig.pem"},     // the leaf's signed part, another signature
    {"root.pem", "ca.pem", "leaf-cdp.pem"},
};

TEST(ValidatorReuse, RepeatedRequestsAnswerAsAFreshValidator)
{
    for (const bool pkix : {false, true}) {
        MemorySource trust;
        trust.addCertificate("root.pem");
        const auto tampered = chainOf({"root.pem", "ca.pem"});
        tampered->push_back(tamperedLeaf().release());
        std::vector<int> fresh;
        for (const auto& names : kChains)
            fresh.push_back(makeValidator(pkix, {&trust}, {}, {})->validateCertificateChain(*chainOf(names)));
        const int freshTampered = makeValidator(pkix, {&trust}, {}, {})->validateCertificateChain(*tampered);
        EXPECT_EQ(fresh[0], 0);
        EXPECT_NE(fresh[1], 0);
        EXPECT_NE(fresh[2], 0);
        EXPECT_NE(freshTampered, 0);
        const auto reused = makeValidator(pkix, {&trust}, {}, {});
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < kChains.size(); ++i)
                EXPECT_EQ(reused->validateCertificateChain(*chainOf(kChains[i])), fresh[i]) << pkix << " " << i;
            EXPECT_EQ(reused->validateCertificateChain(*tampered), freshTampered) << pkix;
        }
    }
}

TEST(ValidatorReuse, AChangedListUnderTheSameIssuerDecidesAnew)
{
    MemorySource trust;
    trust.addCertificate("root.pem");
    MemorySource cas;
    cas.addCertificate("ca.pem");
    MemorySource crls;
    const auto validator = makeValidator(true, {&trust}, {&cas}, {&crls});
    const auto leaf = certificate("leaf-cdp.pem");
    const struct {
        const char* list;
        int expected;
    } kTurns[] = {{"crl-ca-revoked.pem", TRVVAL_ERR_REVOKED_CERT}, {"crl-ca-empty.pem", 0}, {"crl-ca-revoked.pem", TRVVAL_ERR_REVOKED_CERT},
                  {"crl-ca-otheridp.pem", 0}, {"crl-ca-revoked.pem", TRVVAL_ERR_REVOKED_CERT}};
    for (const auto& turn : kTurns) {
        crls.store().crls = {crlDer(turn.list)};
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(validator->validateCertificate(*leaf, nullptr), turn.expected) << turn.list << " " << i;
    }
}

}  // namespace
