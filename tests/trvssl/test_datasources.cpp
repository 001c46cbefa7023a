// The data sources the key context gives its validators, over openssl's
// certificates and CRLs: what each query answers, and the store that
// copies share.
#include "directorydouble.h"
#include "exceptioncode.h"
#include "keycontextfixture.h"
#include "ssldatasrc.h"
#include "ssldatasrcldap.h"
#include "sslerr.h"
#include "trvvalmanager.h"
#include "trvasnutility.h"

#include <string>
#include <vector>

namespace ssltest {
namespace {

// Certificates and a CRL made by the fixture's CA go into data sources, and what the queries
// return is compared as DER bytes. The fixture issues two leaves under one subject; source()
// decodes them into containers and hands those over to a memory source, and derOf turns each
// answer back into bytes, so equality does not depend on object identity. The directory tests put
// a double behind the source or the context instead. Its journal is one shared object: a test
// resets it, fills it with the CRLs to answer with, runs the queries and then reads what was
// recorded.
template <class Element>
std::unique_ptr<Element> decode(const DER& der)
{
    // The element is owned before decoding starts, so it is freed if the decoder throws.
    std::unique_ptr<Element> element(new Element);
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *element);
    return element;
}

template <class Container>
std::vector<DER> derOf(const Container& container)
{
    std::vector<DER> result;
    for (unsigned int i = 0; i < container.size(); ++i) {
        // The buffer lasts for one pass of the loop, so its bytes are copied into the result
        // before it goes.
        const TRVBuffer der = TRVASNUtility::getDEREncoding(*container[i]);
        result.emplace_back(der.getValue(), der.getValue() + der.getLength());
    }
    return result;
}

class DataSourceTest : public KeyContextTest {
protected:
    void SetUp() override
    {
        KeyContextTest::SetUp();
        // A skip in the base only returns from the base's SetUp; without this check the lines
        // below would still run and ask the CA for certificates.
        if (IsSkipped())
            return;
        // Both leaves carry the same subject on purpose, so a query by name has two matches and
        // their order can be checked.
        first = ca().issueLeaf("first", "/CN=Twin").certificate;
        second = ca().issueLeaf("second", "/CN=Twin").certificate;
        crl = ca().crl();
    }

    // Certificates in the order given, and the intermediate's CRL unless
    // asked not to.
    std::unique_ptr<MemoryDataSource> source(bool withCRLs = true)
    {
        std::unique_ptr<TRVASNCertificateContainer> certificates(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
        // The root lies between the twins: a query for their subject has to step over an entry
        // that does not match and still return first before second. Each element is released into
        // the container, which was made to own it.
        for (const DER* der : {&first, &ca().root.certificate, &second})
            certificates->push_back(decode<x509_certificate>(*der).release());
        // Stays null when no CRLs are wanted, so the source is built with a null container and not
        // with an empty one.
        std::unique_ptr<TRVASNCRLContainer> crls;
        if (withCRLs) {
            crls.reset(new TRVASNCRLContainer(OWNERSHIP_OWNED));
            crls->push_back(decode<CertificateList>(crl).release());
        }
        return std::unique_ptr<MemoryDataSource>(new MemoryDataSource(certificates.release(), crls.release()));
    }

    // The result refers into a decoded certificate, which the fixture keeps until the test ends. A
    // test may hold several of these names at once.
    const asn_x500name& subjectOf(const DER& certificate)
    {
        m_names.push_back(decode<x509_certificate>(certificate));
        return m_names.back()->tbsCertificate.subject;
    }

    DER first;
    DER second;
    DER crl;

private:
    // Holds pointers and not certificates: when the vector grows only the pointers move, and names
    // handed out earlier stay valid.
    std::vector<std::unique_ptr<x509_certificate> > m_names;
};

TEST_F(DataSourceTest, MemorySourceAnswersByName)
{
    std::unique_ptr<MemoryDataSource> memory = source();
    std::unique_ptr<MemoryDataSource> withoutCRLs = source(false);
    const asn_x500name& twin = subjectOf(first);
    const asn_x500name& intermediate = subjectOf(ca().intermediate.certificate);
    typedef std::function<std::vector<DER>()> Query;
    struct Case {
        const char* name;
        Query query;
        std::vector<DER> expected;
    };
    // Each query wraps the returned container in a temporary unique_ptr, which lives until derOf
    // has copied the bytes and then frees the container. The lambdas capture the sources and names
    // by reference, so the table must not outlive them.
    const Case cases[] = {
        {"both certificates of one subject, in order",
         [&] { return derOf(*std::unique_ptr<TRVASNCertificateContainer>(memory->getCACertificates(twin))); },
         {first, second}},
        {"user certificates are the same",
         [&] { return derOf(*std::unique_ptr<TRVASNCertificateContainer>(memory->getUserCertificates(twin))); },
         {first, second}},
        {"a subject not present",
         [&] {
             return derOf(*std::unique_ptr<TRVASNCertificateContainer>(memory->getCACertificates(intermediate)));
         },
         {}},
        {"CRLs by issuer",
         [&] { return derOf(*std::unique_ptr<TRVASNCRLContainer>(memory->getCRLs(intermediate))); }, {crl}},
        {"ARLs are the same",
         [&] { return derOf(*std::unique_ptr<TRVASNCRLContainer>(memory->getARLs(intermediate))); }, {crl}},
        {"an issuer without CRLs",
         [&] { return derOf(*std::unique_ptr<TRVASNCRLContainer>(memory->getCRLs(twin))); }, {}},
        {"a source without CRLs",
         [&] { return derOf(*std::unique_ptr<TRVASNCRLContainer>(withoutCRLs->getCRLs(intermediate))); }, {}},
    };
    // The queries run here and not while the table is built, so a failure is reported under the
    // name of its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.query(), c.expected);
    }
}

// Answers are the caller's own copies, and a duplicate keeps the shared
// store alive after the source it came from is gone.
TEST_F(DataSourceTest, CopiesShareTheStore)
{
    std::unique_ptr<MemoryDataSource> memory = source();
    const asn_x500name& twin = subjectOf(first);
    std::unique_ptr<TRVASNCertificateContainer> answer(memory->getCACertificates(twin));
    // Shows that the first answer was complete before the source and that answer are destroyed.
    ASSERT_EQ(answer->size(), 2u);
    std::unique_ptr<TRVDataSource> copy(memory->duplicate());
    // The source and its first answer both go before the copy is asked. A copy that merely pointed
    // at the source, or an answer that shared its elements with the store, could not be relied on
    // to give both twins again below.
    memory.reset();
    answer.reset();
    std::unique_ptr<TRVASNCertificateContainer> again(copy->getCACertificates(twin));
    EXPECT_EQ(derOf(*again), (std::vector<DER>{first, second}));
    EXPECT_TRUE(copy->isKindOf("TRVDataSource"));
    EXPECT_TRUE(copy->isKindOf("MemoryDataSource"));
    EXPECT_EQ(std::string(copy->getInstanceName().c_str()), "MemoryDataSource");
}

// A directory source hands every query to its manager; copies hold
// managers of their own.
TEST_F(DataSourceTest, DirectorySourceForwardsToItsManager)
{
    // The constructor refuses a null manager by throwing; one construction is used for the message
    // and a second for the code.
    EXPECT_EQ(trvtest::messageOf([] { LDAPDataSource source(nullptr); }), "dirMgrPtr is NULL");
    EXPECT_EQ(trvtest::errorOf([] { LDAPDataSource source(nullptr); }), 571002);
    trvtest::DirectoryDouble::Journal& journal = trvtest::DirectoryDouble::journal();
    // Assigning a new journal clears calls and counts from earlier tests while the reference stays
    // valid. The CRL has to be added afterwards, or the reset would drop it.
    journal = trvtest::DirectoryDouble::Journal();
    journal.crls.push_back(crl);
    const asn_x500name& intermediate = subjectOf(ca().intermediate.certificate);
    {
        // The source takes over the raw pointer; the count of live managers after this block shows
        // that it was deleted.
        LDAPDataSource directory(new trvtest::DirectoryDouble);
        EXPECT_EQ(derOf(*std::unique_ptr<TRVASNCRLContainer>(directory.getCRLs(intermediate))),
                  (std::vector<DER>{crl}));
        std::unique_ptr<TRVDataSource> copy(directory.duplicate());
        // One manager belongs to the original source and one to the copy.
        EXPECT_EQ(journal.liveManagers, 2);
        // The answers are not looked at, only the calls they leave in the journal; the temporary
        // unique_ptr frees each container at once.
        std::unique_ptr<TRVASNCRLContainer>(copy->getARLs(intermediate));
        std::unique_ptr<TRVASNCertificateContainer>(copy->getCACertificates(intermediate));
        std::unique_ptr<TRVASNCertificateContainer>(copy->getUserCertificates(intermediate));
        EXPECT_TRUE(copy->isKindOf("TRVDataSource"));
        EXPECT_TRUE(copy->isKindOf("LDAPDataSource"));
    }
    EXPECT_EQ(journal.liveManagers, 0);
    // The original made the first two calls and the copy's manager the other three. Both write to
    // the same journal, so one list shows the order across them.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"getCRLs", "duplicate", "getARLs", "getCACertificates",
                                                        "getUserCertificates"}));
}

// The directory through the context: LDAP version 2 and strict errors, an
// anonymous bind, its CRLs judge peers even when it does not answer, and
// judge the own keys' chains only when it does.
TEST_F(DataSourceTest, TheContextsDirectory)
{
    // Declared ahead of the loop, so it is in place for every context created there and outlives
    // them.
    const trvtest::DirectoryDouble::Installed directory;
    const OpensslKey own = ca().issueLeaf("own", "/CN=Own Revoked");
    const OpensslKey peer = ca().issueLeaf("peer", "/CN=Peer Revoked");
    ca().revoke(own);
    ca().revoke(peer);
    // Fetched after both revocations: the CRL that SetUp stored was issued earlier and lists
    // neither certificate.
    const DER revocations = ca().crl();
    struct Case {
        const char* name;
        int connection;
        bool raises;
        int ownKeyError;
    };
    // Only the own key's result differs between the cases: the revocation is noticed when the
    // directory answers, and otherwise the key loads with 0.
    const Case cases[] = {
        {"the directory answers", 1, false, SSL_ERR_CERT_VALIDATION},
        {"the directory does not answer", 0, false, 0},
        {"trying the directory raises", 1, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trvtest::DirectoryDouble::Journal& journal = trvtest::DirectoryDouble::journal();
        // The journal is reset and filled before the context is made, because creating the context
        // already connects to the directory and records host, port and login.
        journal = trvtest::DirectoryDouble::Journal();
        journal.connection = c.connection;
        journal.connectionRaises = c.raises;
        journal.crls.push_back(revocations);
        // The counter gives each case a database file of its own, directory0.kdb to
        // directory2.kdb.
        std::unique_ptr<KeyDbFixture> db = databaseWithCA("directory" + std::to_string(n++) + ".kdb");
        db->addKey("own", own, false, true);
        // User and password are null here and reach the directory as empty strings, which the
        // checks below expect.
        const LDAPInfo ldap {"ldap.example", 1389, nullptr, nullptr, 1};
        std::unique_ptr<TRVContext> context = contextOf(*db, &ldap);
        EXPECT_EQ(journal.host, "ldap.example");
        EXPECT_EQ(journal.port, 1389);
        EXPECT_EQ(journal.userDN, "");
        EXPECT_EQ(journal.password, "");
        EXPECT_EQ(journal.version, TRVDIRConnectInfo::LDAPVERSION_2);
        EXPECT_EQ(journal.errorLevel, TRVDIRConnectInfo::ERRORLEVEL_STRICT);
        // Asserted rather than expected, since the next line indexes the first element.
        ASSERT_EQ(context->dataSources.size(), 3u);
        EXPECT_TRUE(context->dataSources[0]->isKindOf("LDAPDataSource"));
        EXPECT_EQ(context->GetKeyByLabel("own")->getInitError(), c.ownKeyError);
        // The same code is expected in all three cases: the peer is judged by the directory's CRL
        // even where the own key passed without it.
        EXPECT_EQ(context->validatorManager->validateCertificate(*decode<x509_certificate>(peer.certificate), nullptr),
                  575032);
        EXPECT_EQ(context->peerValidationOff, 0);
    }
}

}  // namespace
}  // namespace ssltest
