// The PKCS #11 data source over a fake token that holds the openssl-made
// chain, and that can fail part way through a query or hold a certificate
// that does not decode.
#include "frameworktest.h"

#include "trvasnexception.h"
#include "trvpkcs11datasource.h"
#include "trvpkcs11exception.h"
#include "trvslotmanager.h"
#include "x509_certificate.h"

using namespace frameworktest;

namespace {

// The state behind the fake slot managers. A manager and its duplicates share one Token, and the
// test keeps a reference too, so it can still read the counter after they are gone.
struct Token {
    std::vector<Bytes> certificates;
    // An index into certificates. The default of -1 matches no index, so the token does not fail.
    int failAt = -1;   // the token call fails when it reaches this certificate
    // The number of FakeSlotManager objects now in existence, which makes ownership visible to the
    // tests.
    int alive = 0;
};

class FakeSlotManager : public TRVSlotManager {
public:
    // duplicate also comes through here, so copies are counted like originals.
    explicit FakeSlotManager(std::shared_ptr<Token> token) : m_token(token) { ++m_token->alive; }
    ~FakeSlotManager() override { --m_token->alive; }

    TRVSlotManager* duplicate() const override { return new FakeSlotManager(m_token); }

    // Certificates whose subject is the name, and those that do not decode.
    TRVCertItemContainer* getItems(CertMultiIndex index, const asn_object& key) override
    {
        // The data source is expected to search by subject name; another index is reported as a
        // failure.
        EXPECT_EQ(index, CERT_SUBJECT_NAME);
        // Names are compared by their DER bytes, so two names match only when their encodings are
        // identical.
        const Bytes wanted = derOf(TRVDBUtility::downcastX500name(key));
        // Held by unique_ptr until the loop is done, so the container is released if the simulated
        // failure is thrown part way.
        std::unique_ptr<TRVCertItemContainer> items(new TRVCertItemContainer(OWNERSHIP_OWNED));
        asn_UTF8String label;
        decode(fixture::fromHex("0c0463657274"), label);   // UTF8String "cert"
        for (size_t i = 0; i < m_token->certificates.size(); ++i) {
            // Tested before the certificate is examined, so a failure can strike after earlier
            // matches were collected. With failAt 2 and the root as subject, index 0 is already in
            // the container when index 2 throws.
            if (static_cast<int>(i) == m_token->failAt)
                throw TRVPKCS11Exception("tests/frameworks", __LINE__, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED,
                                         "C_FindObjects", 0x32);
            const Bytes& der = m_token->certificates[i];
            x509_certificate certificate;
            // The temporary buffer object lives until the end of this statement, which covers the
            // whole read.
            const int rc = certificate.read(*std::unique_ptr<r_buffer_t>(new r_buffer_t(der.data(), der.size())));
            // A nonzero result settles the condition first, so the subject of a certificate that
            // failed to decode is not looked at. Such an item is handed out for whichever subject
            // was asked, leaving the data source to deal with it.
            if (rc != 0 || derOf(certificate.tbsCertificate.subject) == wanted)
                items->push_back(new TRVCertItem(TRVBuffer(static_cast<unsigned int>(der.size()), der.data()), label));
        }
        // Ownership passes to the caller.
        return items.release();
    }

    // From here on the overrides exist to make the class concrete. A data source that called one
    // of them would get the not-supported exception, and the test would show it as an unexpected
    // error.
    bool isReadOnly() override { refuse(); }
    bool isTokenPresent() override { refuse(); }
    bool isLogInRequired() override { refuse(); }
    Iterator* getKeyIterator() override { refuse(); }
    Iterator* getCertIterator() override { refuse(); }
    Iterator* getKeyCertIterator() override { refuse(); }
    TRVKeyItem* getNextKeyItem(Iterator&) override { refuse(); }
    TRVCertItem* getNextCertItem(Iterator&) override { refuse(); }
    TRVKeyCertItem* getNextKeyCertItem(Iterator&) override { refuse(); }
    TRVKeyItem* getItem(KeyUniqueIndex, const asn_object&) override { refuse(); }
    TRVCertItem* getItem(CertUniqueIndex, const asn_object&) override { refuse(); }
    TRVKeyCertItem* getItem(KeyCertUniqueIndex, const asn_object&) override { refuse(); }
    TRVKeyItemContainer* getItems(KeyMultiIndex, const asn_object&) override { refuse(); }
    TRVKeyCertItemContainer* getItems(KeyCertMultiIndex, const asn_object&) override { refuse(); }
    unsigned int getItemCount(KeyMultiIndex, const asn_object&) override { refuse(); }
    unsigned int getItemCount(CertMultiIndex, const asn_object&) override { refuse(); }
    unsigned int getItemCount(KeyCertMultiIndex, const asn_object&) override { refuse(); }
    bool insertItem(const TRVKeyItem&) override { refuse(); }
    bool insertItem(const TRVCertItem&) override { refuse(); }
    bool insertItem(const TRVKeyCertItem&) override { refuse(); }
    bool updateItem(const TRVKeyItem&, const TRVKeyItem&) override { refuse(); }
    bool updateItem(const TRVCertItem&, const TRVCertItem&) override { refuse(); }
    bool updateItem(const TRVKeyCertItem&, const TRVKeyCertItem&) override { refuse(); }
    bool deleteItem(const TRVKeyItem&) override { refuse(); }
    bool deleteItem(const TRVCertItem&) override { refuse(); }
    bool deleteItem(const TRVKeyCertItem&) override { refuse(); }
    bool deleteItem(KeyUniqueIndex, const asn_object&) override { refuse(); }
    bool deleteItem(CertUniqueIndex, const asn_object&) override { refuse(); }
    bool deleteItem(KeyCertUniqueIndex, const asn_object&) override { refuse(); }
    std::pair<int32_t, int32_t> deleteItems(KeyMultiIndex, const asn_object&) override { refuse(); }
    std::pair<int32_t, int32_t> deleteItems(CertMultiIndex, const asn_object&) override { refuse(); }
    std::pair<int32_t, int32_t> deleteItems(KeyCertMultiIndex, const asn_object&) override { refuse(); }
    TRVKRYAlgorithmFactory* getTRVKRYAlgorithmFactory() override { refuse(); }
    TRVKeyItem* generateRSAKeyPair(unsigned int) override { refuse(); }
    TRVKeyItem* generateDSAKeyPair(unsigned int) override { refuse(); }
    void login(const TRVBuffer&) override { refuse(); }
    void logout() override { refuse(); }
    void setPassword(const TRVBuffer&, const TRVBuffer&) override { refuse(); }
    void setSessionType(unsigned int) override { refuse(); }
    TRVString getLabel() override { refuse(); }

private:
    // Being noreturn, it lets the overrides above have return types and yet no return statement.
    [[noreturn]] static void refuse()
    {
        throw TRVPKCS11Exception("tests/frameworks", __LINE__, TRV_ERR_NOT_SUPPORTED, "");
    }

    // Shared rather than owned alone, so a duplicate works on the same certificates and counter
    // after the original is destroyed.
    std::shared_ptr<Token> m_token;
};

// The root is there twice, at index 0 and index 3. That provides the duplicate for the first case
// and leaves index 2 between the copies for a failure.
std::shared_ptr<Token> chainToken()
{
    std::shared_ptr<Token> token = std::make_shared<Token>();
    token->certificates = {fixtureBytes("root.der"), fixtureBytes("intermediate.der"), fixtureBytes("leaf.der"),
                           fixtureBytes("root.der")};
    return token;
}

// One query: the file whose subject is searched for, the trouble the token makes, and the outcome
// as either a list of certificates or an error code.
struct Case {
    const char* name;
    const char* subject;
    int failAt;
    bool undecodable;
    std::vector<const char*> expected;
    int raised;   // 0: the list above is the answer
};

// A failure means no partial answer. The root query with failAt 2 has found one root by then but
// must raise, and the intermediate matches yet the query still raises because of the bad entry
// behind it.
const Case kCases[] = {
    {"BothCopiesOfTheRoot", "root.der", -1, false, {"root.der", "root.der"}, 0},
    {"Leaf", "leaf.der", -1, false, {"leaf.der"}, 0},
    {"TokenFailsAfterTheFirstRoot", "root.der", 2, false, {}, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
    {"TokenFailsAtOnce", "leaf.der", 0, false, {}, TRVPKCS11_ERR_OBJECTFUNCTION_FAILED},
    {"CertificateThatDoesNotDecode", "intermediate.der", -1, true, {}, ASN_WRONG_TYPE},
};

class PKCS11DataSourceQuery : public ::testing::TestWithParam<Case> {};

TEST_P(PKCS11DataSourceQuery, CertificatesOrTheFailure)
{
    const Case& c = GetParam();
    std::shared_ptr<Token> token = chainToken();
    token->failAt = c.failAt;
    // Appended at index 4, behind the four good certificates, so the failure comes after the
    // matching certificate has been found.
    if (c.undecodable)
        token->certificates.push_back(fixture::fromHex("3003020101"));
    // The source takes over the raw pointer and deletes the slot manager in the end, as the
    // ownership test below counts.
    TRVPKCS11DataSource source(new FakeSlotManager(token));
    std::unique_ptr<x509_certificate> named = objectFrom<x509_certificate>(c.subject);
    // A reference into named, which therefore has to stay alive through all the queries.
    const asn_x500name& subject = named->tbsCertificate.subject;

    // Both lookups are held to the same expected list, so the source does not sort certificates
    // into users and CAs.
    for (bool user : {false, true}) {
        try {
            std::unique_ptr<TRVASNCertificateContainer> found(user ? source.getUserCertificates(subject)
                                                                  : source.getCACertificates(subject));
            std::vector<Bytes> expected;
            for (const char* file : c.expected)
                expected.push_back(fixtureBytes(file));
            // Reached only if the query returned. A case that should have raised has a nonzero
            // code here and fails.
            EXPECT_EQ(c.raised, 0);
            // Compared as ordered lists of encodings, so order and number count, including the
            // second copy of the root.
            EXPECT_EQ(dersOf(*found), expected);
        } catch (const TRVException& e) {
            // The reverse check: an exception in a case that expects an answer compares its code
            // with 0 and fails.
            EXPECT_EQ(e.getError(), c.raised) << e.getMessage().c_str();
        }
    }
    // Empty containers, not null pointers. These calls succeed even in the case with failAt 0,
    // where a certificate search would throw, so they do not depend on one.
    std::unique_ptr<TRVASNCRLContainer> crls(source.getCRLs(subject));
    std::unique_ptr<TRVASNCRLContainer> arls(source.getARLs(subject));
    EXPECT_EQ(crls->size() + arls->size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Token, PKCS11DataSourceQuery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Follows the alive counter through one life cycle: 2 with source and copy, 1 after the source is
// gone, 0 after the copy.
TEST(PKCS11DataSource, OwnsItsSlotManagerAndCopiesHoldTheirOwn)
{
    std::shared_ptr<Token> token = chainToken();
    std::unique_ptr<TRVDataSource> copy;
    {
        TRVPKCS11DataSource source(new FakeSlotManager(token));
        copy.reset(source.duplicate());
        // Duplicating the source duplicated its slot manager as well; a shared one would leave the
        // count at 1.
        EXPECT_EQ(token->alive, 2);
    }
    EXPECT_EQ(token->alive, 1);
    std::unique_ptr<x509_certificate> leaf = objectFrom<x509_certificate>("leaf.der");
    // The query runs after the original was destroyed, so the copy must not lean on it. The leaf
    // is returned although the lookup is the one for CA certificates.
    std::unique_ptr<TRVASNCertificateContainer> found(copy->getCACertificates(leaf->tbsCertificate.subject));
    EXPECT_EQ(found->size(), 1u);
    EXPECT_EQ(copy->getInstanceName(), TRVString("TRVPKCS11DataSource"));
    EXPECT_TRUE(copy->isKindOf("TRVDataSource"));
    copy.reset();
    EXPECT_EQ(token->alive, 0);
}

// A null pointer is turned down in the constructor, with the exact code and text, so no source
// without a slot manager comes into being.
TEST(PKCS11DataSource, NullSlotManagerIsRefused)
{
    try {
        TRVPKCS11DataSource source(nullptr);
        ADD_FAILURE() << "took a null slot manager";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(std::string(e.getMessage().c_str()), "mgrPtr is NULL");
    }
}

}  // namespace
