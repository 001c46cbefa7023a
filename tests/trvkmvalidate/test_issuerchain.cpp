// Issuer chains of key records: the database's records of the issuers,
// root first, with companions standing in for issuers not stored; and the
// chain certificates added to a container once each.
#include "validatetest.h"

#include "trvasnkeyrecordcontainer.h"
#include "trverrorcodes.h"

#include <vector>

using namespace kmvalidate;

namespace {

// Builds issuer chains for key records that are not stored themselves and compares the result by
// label and by DER encoding. The stored records decide which chains exist; companions can supply
// an issuer the database lacks. KMCMS_GetIssuerChain hands its result to the caller and lists the
// root first, while KMCMS_AddIssuerChains appends certificates with the direct issuer first.
std::vector<std::string> labelsOf(const TRVASNKeyRecordContainer* chain)
{
    std::vector<std::string> labels;
    // A null chain gives an empty list, so a missing result fails the label comparison instead of
    // crashing the test.
    for (unsigned int i = 0; chain != nullptr && i < chain->size(); ++i)
        labels.push_back(TRVASNUtility::getAsString((*chain)[i]->label).c_str());
    return labels;
}

std::vector<Bytes> encodingsOf(const TRVASNCertificateContainer& certificates)
{
    std::vector<Bytes> result;
    for (unsigned int i = 0; i < certificates.size(); ++i)
        result.push_back(derOf(*certificates[i]));
    return result;
}

typedef KeyDatabase IssuerChain;

TEST_F(IssuerChain, SelfSignedRootHasNone)
{
    store("root", true);
    // No issuers means a null pointer, not an empty container.
    EXPECT_EQ(std::unique_ptr<TRVASNKeyRecordContainer>(KMCMS_GetIssuerChain(db(), *recordOf("root", true), nullptr)),
              nullptr);
}

TEST_F(IssuerChain, DirectlyUnderTheRootIsTheRootAlone)
{
    store("root", true);
    std::unique_ptr<TRVASNKeyRecordContainer> chain(KMCMS_GetIssuerChain(db(), *recordOf("inter", false), nullptr));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(labelsOf(chain.get()), (std::vector<std::string>{"root"}));
    // The stored record, with the identifier the database gave it.
    std::unique_ptr<TRVASNKeyRecord> stored(KMCMS_GetKeyByLabel(db(), "root"));
    // recordOf leaves the record identifier at 0, so matching the stored record's encoding shows
    // that the chain holds the database's record and not one rebuilt from the certificate.
    EXPECT_EQ(derOf(*(*chain)[0]), derOf(*stored));
}

TEST_F(IssuerChain, TwoLevelsDownIsRootThenIntermediate)
{
    store("root", true);
    store("inter", true);
    std::unique_ptr<TRVASNKeyRecordContainer> chain(KMCMS_GetIssuerChain(db(), *recordOf("leaf", false), nullptr));
    EXPECT_EQ(labelsOf(chain.get()), (std::vector<std::string>{"root", "inter"}));
}

TEST_F(IssuerChain, IntermediateOnlyAmongCompanionsIsItsCopy)
{
    store("root", true);
    TRVASNKeyRecordContainer companions(OWNERSHIP_OWNED);
    // An unrelated companion comes first, so the issuer has to be searched for and sits at index
    // 1.
    companions.push_back(recordOf("leaf2", false).release());
    std::unique_ptr<TRVASNKeyRecord> companion = recordOf("inter", false);
    // The label differs from the fixture name, which shows in the result that the record came from
    // the companions. It must be set before the encoding is taken for the comparison.
    KMCMS_ConvertToTRVASNLabelString("companion intermediate", companion->label);
    const Bytes companionDer = derOf(*companion);
    companions.push_back(companion.release());

    std::unique_ptr<TRVASNKeyRecordContainer> chain(KMCMS_GetIssuerChain(db(), *recordOf("leaf", false), &companions));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(labelsOf(chain.get()), (std::vector<std::string>{"root", "companion intermediate"}));
    EXPECT_EQ(derOf(*(*chain)[1]), companionDer);
    // A different address means the chain does not share the record that companions owns and
    // deletes.
    EXPECT_NE((*chain)[1], companions[1]);
}

TEST_F(IssuerChain, NoChainRaisesTheValidatorsCode)
{
    // The intermediate is trusted but the root is not, and a trusted intermediate alone does not
    // complete a chain.
    store("root", false);
    store("inter", true);
    EXPECT_EQ(trvtest::errorOf([&] { delete KMCMS_GetIssuerChain(db(), *recordOf("leaf", false), nullptr); }),
              TRVVAL_ERR_NO_CHAIN_BUILT);
}

// Each chain certificate not yet in the container nor among the records,
// in walk order (direct issuer first), once.
TEST_F(IssuerChain, AddIssuerChainsAppendsWhatIsMissingOnce)
{
    store("root", true);
    store("inter", true);
    TRVASNKeyRecordContainer records(OWNERSHIP_OWNED);
    records.push_back(recordOf("leaf", false).release());
    records.push_back(recordOf("leaf2", false).release());
    TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
    KMCMS_AddIssuerChains(certificates, db(), records);
    // Two leaves went in and each issuer came out once, so the second leaf's walk added nothing
    // new.
    EXPECT_EQ(encodingsOf(certificates), (std::vector<Bytes>{data("inter.der"), data("root.der")}));

    // What the container or the records hold already is not added.
    TRVASNCertificateContainer holdingRoot(OWNERSHIP_OWNED);
    holdingRoot.push_back(certificate("root").release());
    // The root is now in the container and the intermediate among the records, so the walks find
    // nothing to append.
    records.push_back(recordOf("inter", true).release());
    KMCMS_AddIssuerChains(holdingRoot, db(), records);
    EXPECT_EQ(encodingsOf(holdingRoot), (std::vector<Bytes>{data("root.der")}));
}

TEST_F(IssuerChain, AddIssuerChainsRaisesWhenAChainCannotBeBuilt)
{
    store("root", true);
    TRVASNKeyRecordContainer records(OWNERSHIP_OWNED);
    records.push_back(recordOf("leaf", false).release());
    TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
    EXPECT_EQ(trvtest::errorOf([&] { KMCMS_AddIssuerChains(certificates, db(), records); }),
              TRVVAL_ERR_NO_CHAIN_BUILT);
    // The failed call leaves the container as it was, with no partial chain in it.
    EXPECT_EQ(certificates.size(), 0u);
}

}  // namespace
