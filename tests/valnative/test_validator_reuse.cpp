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

// A source that lends what it holds, as a key database's kept issuers do:
// containers that do not own the certificates, which stay the store's.
// Trust points lend the self-issued ones alone; both read one store.
struct LentStore {
    std::vector<std::unique_ptr<x509_certificate> > certificates;
};

class LendingSource : public TRVDataSource {
public:
    LendingSource(std::shared_ptr<LentStore> store, bool rootsOnly) : m_store(std::move(store)), m_rootsOnly(rootsOnly)
    {
    }
    TRVDataSource* duplicate() const override { return new LendingSource(m_store, m_rootsOnly); }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override
    {
        auto out = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_NOT_OWNED);
        for (const auto& c : m_store->certificates) {
            const auto& tbs = c->tbsCertificate;
            if (tbs.subject == subject && (!m_rootsOnly || tbs.issuer == tbs.subject))
                out->push_back(c.get());
        }
        return out.release();
    }
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override
    {
        return getCACertificates(subject);
    }
    TRVASNCRLContainer* getARLs(const asn_x500name&) override { return new TRVASNCRLContainer(OWNERSHIP_OWNED); }
    TRVASNCRLContainer* getCRLs(const asn_x500name&) override { return new TRVASNCRLContainer(OWNERSHIP_OWNED); }

private:
    std::shared_ptr<LentStore> m_store;
    bool m_rootsOnly;
};

// The CA a lending store holds changes between requests to one validator
// (another key, expired, gone, back): each answer is a fresh validator's,
// and a chain built from lent certificates takes nothing the validator
// still uses and outlives it.
TEST(ValidatorReuse, LentIssuersChangingBetweenRequestsAnswerAsAFreshValidator)
{
    const auto leaf = certificate("leaf.pem");
    const char* const kTurns[] = {"ca.pem", "ca-otherkey.pem", "ca.pem", "ca-expired.pem", nullptr, "ca.pem"};
    for (const bool pkix : {false, true}) {
        auto store = std::make_shared<LentStore>();
        LendingSource trust(store, true), cas(store, false);
        auto reused = makeValidator(pkix, {&trust}, {&cas}, {});
        for (const char* ca : kTurns) {
            store->certificates.clear();
            store->certificates.push_back(certificate("root.pem"));
            if (ca)
                store->certificates.push_back(certificate(ca));
            const int fresh = makeValidator(pkix, {&trust}, {&cas}, {})->validateCertificate(*leaf, nullptr);
            EXPECT_EQ(fresh == 0, ca && std::string(ca) == "ca.pem") << ca;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(reused->validateCertificate(*leaf, nullptr), fresh) << pkix << " " << (ca ? ca : "none");
        }
        std::unique_ptr<TRVASNCertificateContainer> chain(reused->buildCertificateChain(*leaf, nullptr).chain);
        ASSERT_TRUE(chain);
        ASSERT_EQ(chain->size(), 3u);
        EXPECT_EQ(reused->validateCertificate(*leaf, nullptr), 0);
        reused.reset();
        store->certificates.clear();
        EXPECT_EQ(encode(*(*chain)[1]), certificateDer("ca.pem"));
        EXPECT_EQ(encode(*(*chain)[0]), certificateDer("root.pem"));
    }
}

// A lent CA kept from one request to the next checks signatures of two
// algorithms in turn: each meets its own algorithm's verification object.
// The leaf's second request makes the kept wrapper; the MD5 and the other
// SHA-1 certificate are met first by it (a signature that verified once is
// not verified again).
TEST(ValidatorReuse, AKeptIssuerVerifiesEachAlgorithmByItsOwn)
{
    auto store = std::make_shared<LentStore>();
    store->certificates.push_back(certificate("root.pem"));
    store->certificates.push_back(certificate("ca.pem"));
    LendingSource trust(store, true), cas(store, false);
    const auto reused = makeValidator(true, {&trust}, {&cas}, {});
    for (const char* name : {"leaf.pem", "leaf.pem", "leaf-md5.pem", "leaf-2055.pem", "leaf-md5.pem"})
        EXPECT_EQ(reused->validateCertificate(*certificate(name), nullptr), 0) << name;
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
