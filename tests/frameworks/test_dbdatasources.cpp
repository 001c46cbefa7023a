// The key database's data sources over an in-memory database holding a
// trusted self-signed root, a trusted intermediate and an untrusted leaf,
// with an empty CRL of each CA (all made by openssl), and a trusted copy of
// the root whose signature's last byte is flipped.
#include "frameworktest.h"

#include "trvdbdatasource.h"
#include "trvdbtrustpoints.h"
#include "x509_certificate.h"

#include <functional>

using namespace frameworktest;

namespace {

// A marker rather than a fixture file; certificateBytes compares by content and builds the
// certificate for it.
const char kBadRoot[] = "root with a flipped signature";

Bytes certificateBytes(const std::string& name)
{
    if (name != kBadRoot)
        return fixtureBytes(name);
    Bytes der = fixtureBytes("root.der");
    // The signature is the last element of a certificate, so flipping one bit of the last byte
    // leaves the subject, the key and all DER lengths intact. The result still decodes and matches
    // the root's name, but its signature no longer verifies.
    der.back() ^= 0x01;
    return der;
}

// CA and USER ask for certificates, CRLS and ARLS for revocation lists; ask() relies on this split
// to choose the container type.
enum Query { CA, USER, CRLS, ARLS };
enum Kind { DATA_SOURCE, TRUST_POINTS };

// One question to one source. The two flags switch the key table and the CRL table of the store on
// or off, and a table that is off must yield an empty answer, not an error.
struct Case {
    const char* name;
    Kind kind;
    Query query;
    const char* subject;   // the certificate whose subject (or issuer) is asked for
    bool keyEnabled;
    bool crlEnabled;
    // Compared as a sequence, so a right set in the wrong order fails too.
    std::vector<const char*> expected;   // fixture files, in database order
};

// The sources differ in what they accept. The data source returns trusted certificates of the
// subject without checking signatures, so the root's name yields both the root and its damaged
// copy. Trust points must also be self-signed with a signature that verifies: the damaged root
// drops out, and so does the intermediate, although it is flagged trusted. The leaf fails in both
// for want of the trusted flag.
const Case kCases[] = {
    {"SourceRoot", DATA_SOURCE, CA, "root.der", true, true, {"root.der", kBadRoot}},
    {"SourceIntermediate", DATA_SOURCE, CA, "intermediate.der", true, true, {"intermediate.der"}},
    {"SourceUntrustedLeaf", DATA_SOURCE, CA, "leaf.der", true, true, {}},
    {"SourceUserIsCA", DATA_SOURCE, USER, "intermediate.der", true, true, {"intermediate.der"}},
    {"SourceUserUntrustedLeaf", DATA_SOURCE, USER, "leaf.der", true, true, {}},
    {"SourceKeyTableOff", DATA_SOURCE, CA, "root.der", false, true, {}},
    {"SourceCRLsOfRoot", DATA_SOURCE, CRLS, "root.der", true, true, {"root.crl.der"}},
    {"SourceCRLsOfIntermediate", DATA_SOURCE, CRLS, "intermediate.der", true, true, {"intermediate.crl.der"}},
    {"SourceARLsAreCRLs", DATA_SOURCE, ARLS, "root.der", true, true, {"root.crl.der"}},
    {"SourceCRLsOfLeaf", DATA_SOURCE, CRLS, "leaf.der", true, true, {}},
    {"SourceCRLTableOff", DATA_SOURCE, CRLS, "root.der", true, false, {}},
    {"TrustRoot", TRUST_POINTS, CA, "root.der", true, true, {"root.der"}},
    {"TrustNoIntermediate", TRUST_POINTS, CA, "intermediate.der", true, true, {}},
    {"TrustNoLeaf", TRUST_POINTS, CA, "leaf.der", true, true, {}},
    {"TrustKeyTableOff", TRUST_POINTS, CA, "root.der", false, true, {}},
    {"TrustUserEmpty", TRUST_POINTS, USER, "root.der", true, true, {}},
    {"TrustCRLsEmpty", TRUST_POINTS, CRLS, "root.der", true, true, {}},
    {"TrustARLsEmpty", TRUST_POINTS, ARLS, "root.der", true, true, {}},
};

std::shared_ptr<Store> chainStore()
{
    std::shared_ptr<Store> store = std::make_shared<Store>();
    // The record order decides the order of answers: the good root comes first and the damaged one
    // last, as the SourceRoot row expects.
    store->keyRecords = {keyRecordOf("root.der", TRVASNKeyRecordFlags::TRUSTED),
                         keyRecordOf("intermediate.der", TRVASNKeyRecordFlags::TRUSTED),
                         keyRecordOf("leaf.der", TRVASNKeyRecordFlags::DEFAULT_KEY),
                         keyRecordOf(certificateBytes(kBadRoot), TRVASNKeyRecordFlags::TRUSTED)};
    store->crlRecords = {crlRecordOf("root.crl.der"), crlRecordOf("intermediate.crl.der")};
    return store;
}

// Returns the interface, so the same test body can put its questions to either class.
std::unique_ptr<TRVDataSource> sourceOf(Kind kind, const TRVDBManager& manager)
{
    if (kind == DATA_SOURCE)
        return std::unique_ptr<TRVDataSource>(new TRVDBDataSource(manager));
    return std::unique_ptr<TRVDataSource>(new TRVDBTrustPoints(manager, nullptr));
}

// Takes ownership of the container the source returns and reduces it to DER encodings, so results
// compare by content. A source with nothing to offer must still return a container, an empty one,
// never null.
std::vector<Bytes> ask(TRVDataSource& source, Query query, const asn_x500name& name)
{
    if (query == CA || query == USER) {
        std::unique_ptr<TRVASNCertificateContainer> found(
            query == CA ? source.getCACertificates(name) : source.getUserCertificates(name));
        EXPECT_NE(found, nullptr);
        return dersOf(*found);
    }
    std::unique_ptr<TRVASNCRLContainer> found(query == CRLS ? source.getCRLs(name) : source.getARLs(name));
    EXPECT_NE(found, nullptr);
    return dersOf(*found);
}

class DBDataSources : public ::testing::TestWithParam<Case> {};

TEST_P(DBDataSources, AnswerFromTheDatabase)
{
    const Case& c = GetParam();
    std::shared_ptr<Store> store = chainStore();
    store->keyEnabled = c.keyEnabled;
    store->crlEnabled = c.crlEnabled;
    MemoryDBManager manager(store);
    std::unique_ptr<TRVDataSource> source = sourceOf(c.kind, manager);
    // Must stay alive through both questions, because name below is a reference into it.
    std::unique_ptr<x509_certificate> named = objectFrom<x509_certificate>(c.subject);
    // A CA's CRLs are asked for by its subject, their issuer.
    const asn_x500name& name = named->tbsCertificate.subject;

    std::vector<Bytes> expected;
    for (const char* file : c.expected)
        expected.push_back(certificateBytes(file));
    EXPECT_EQ(ask(*source, c.query, name), expected);
    // Asking again gives the same: the first answer took nothing away.
    EXPECT_EQ(ask(*source, c.query, name), expected);
}

INSTANTIATE_TEST_SUITE_P(Chain, DBDataSources, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DBDataSourceLifetime, SourcesWorkOnTheirOwnManagerDuplicates)
{
    std::shared_ptr<Store> store = chainStore();
    std::unique_ptr<x509_certificate> root = objectFrom<x509_certificate>("root.der");
    // Declared outside the block so that it outlives the manager and both sources it comes from.
    std::unique_ptr<TRVDataSource> copy;
    {
        MemoryDBManager manager(store);
        TRVDBDataSource source(manager);
        TRVDBTrustPoints points(manager, nullptr);
        // The caller's manager plus one duplicate each for the data source and the trust points.
        EXPECT_EQ(store->liveManagers, 3);
        EXPECT_NE(source.getDBManager(), &manager);
        // A copy shares its source's duplicate.
        copy.reset(points.duplicate());
        EXPECT_EQ(store->liveManagers, 3);
    }
    // The caller's manager and the sources are gone; the copy still answers.
    EXPECT_EQ(store->liveManagers, 1);
    // The duplicate held by the copy is the one manager left, and it still filters: the damaged
    // root is absent here as well.
    EXPECT_EQ(ask(*copy, CA, root->tbsCertificate.subject), std::vector<Bytes>{fixtureBytes("root.der")});
    copy.reset();
    // The last holder frees the shared duplicate, so nothing leaks.
    EXPECT_EQ(store->liveManagers, 0);
}

TEST(DBDataSourceLifetime, AnswersAreCopiesOfTheRecords)
{
    std::shared_ptr<Store> store = chainStore();
    MemoryDBManager manager(store);
    TRVDBDataSource source(manager);
    std::unique_ptr<x509_certificate> ca = objectFrom<x509_certificate>("intermediate.der");
    std::unique_ptr<TRVASNCertificateContainer> first(source.getCACertificates(ca->tbsCertificate.subject));
    ASSERT_EQ(first->size(), 1u);
    // Changes the serial number in the answer, then frees the answer. If it were the record itself
    // or shared parts with it, the second answer would carry serial 99 or read freed memory.
    ASSERT_EQ((*first)[0]->tbsCertificate.serialNumber.set_value(99), 0);
    first.reset();
    std::unique_ptr<TRVASNCertificateContainer> second(source.getCACertificates(ca->tbsCertificate.subject));
    EXPECT_EQ(dersOf(*second), std::vector<Bytes>{fixtureBytes("intermediate.der")});
}

TEST(DBDataSourceIdentity, NamesThroughTheInterface)
{
    MemoryDBManager manager(chainStore());
    // Both objects are held as TRVDataSource, so the names must come from the object's own class
    // and not from the pointer's type.
    std::unique_ptr<TRVDataSource> points = sourceOf(TRUST_POINTS, manager);
    std::unique_ptr<TRVDataSource> source = sourceOf(DATA_SOURCE, manager);
    EXPECT_EQ(points->getInstanceName(), TRVString("TRVDBTrustPoints"));
    EXPECT_EQ(source->getInstanceName(), TRVString("TRVDBDataSource"));
    EXPECT_TRUE(points->isKindOf("TRVDataSource"));
    EXPECT_TRUE(points->isKindOf("TRVDBTrustPoints"));
    // The two sources share the interface, but neither may pass for the other.
    EXPECT_FALSE(points->isKindOf("TRVDBDataSource"));
    EXPECT_FALSE(source->isKindOf("TRVDBManager"));
    std::unique_ptr<TRVDataSource> copy(source->duplicate());
    EXPECT_EQ(copy->getInstanceName(), TRVString("TRVDBDataSource"));
}

}  // namespace
