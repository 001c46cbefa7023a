// Validation methods: their own copies of the caller's data-source sets,
// the caller's factory or the default one, and the class identities the
// validator plug-in dispatches on.
#include "trvkryutility.h"
#include "trvvalidator.h"
#include "trvvalmethod.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stands in the sets as an address to compare; these tests do not query it.
class NullSource : public TRVDataSource {
public:
    TRVDataSource* duplicate() const override { return new NullSource; }
    TRVASNCertificateContainer* getCACertificates(const asn_x500name&) override { return nullptr; }
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name&) override { return nullptr; }
    TRVASNCRLContainer* getARLs(const asn_x500name&) override { return nullptr; }
    TRVASNCRLContainer* getCRLs(const asn_x500name&) override { return nullptr; }
};

typedef TRVPrioritySet<TRVDataSource*> Sources;

// Lists the pointers in priority order, so the checks below cover the order as well as the
// content.
std::vector<TRVDataSource*> membersOf(const Sources* set)
{
    return std::vector<TRVDataSource*>(set->begin(), set->end());
}

TEST(ValMethod, NullArgumentsGiveEmptySetsAndTheDefaultFactory)
{
    TRVVALMethod::PKIX method(nullptr, nullptr, nullptr, nullptr);
    for (const Sources* set : {method.getTrustPointList(), method.getCertDSList(), method.getCrlDSList()}) {
        // Fatal, because the set is dereferenced on the next line. A null argument becomes an
        // empty set and not a null one.
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->begin(), set->end());
    }
    // Compared by address, so the default factory is one shared object and not a new one for each
    // call.
    EXPECT_EQ(method.getKryAlgFactory(), TRVKRYUtility::getDefaultAlgorithmFactory());
}

TEST(ValMethod, SetsAreCopiesOfTheCallersSets)
{
    // The sources are on the stack, so a method that deleted its members would break this test.
    // Its sets copy the pointers and not the sources behind them.
    NullSource a, b, c;
    Sources trust, certificates, crls;
    trust.insert(&a);
    certificates.insert(&b);
    certificates.insert(&a);
    crls.insert(&c);
    const TRVKRYAlgorithmFactory* factory = TRVKRYUtility::getDefaultAlgorithmFactory();
    // A duplicate, so its address differs from the default factory's and the check below can tell
    // which of the two the method uses.
    std::unique_ptr<TRVKRYAlgorithmFactory> own(factory->duplicate());
    {
        TRVVALMethod::X509 method(&trust, &certificates, &crls, own.get());
        trust.insert(&c);   // later changes of the caller's set do not reach the method
        EXPECT_EQ(membersOf(method.getTrustPointList()), std::vector<TRVDataSource*>{&a});
        EXPECT_EQ(membersOf(method.getCertDSList()), (std::vector<TRVDataSource*>{&b, &a}));
        EXPECT_EQ(membersOf(method.getCrlDSList()), std::vector<TRVDataSource*>{&c});
        // The factory, unlike the sets, is not copied: the method hands back the caller's pointer.
        // The unique_ptr remains its owner, so it has to outlive the method.
        EXPECT_EQ(method.getKryAlgFactory(), own.get());
        EXPECT_NE(method.getTrustPointList(), &trust);
    }
    // The method is gone; the caller's sets and sources are untouched.
    EXPECT_EQ(membersOf(&trust), (std::vector<TRVDataSource*>{&a, &c}));
    // Still both pointers in their order after the method's destruction.
    EXPECT_EQ(membersOf(&certificates), (std::vector<TRVDataSource*>{&b, &a}));
}

TEST(ValMethod, IdentityOfTheThreeClasses)
{
    // Ordered from base to most derived, because the loop below uses the index as the depth in the
    // hierarchy.
    const TRVString names[] = {"TRVVALMethod::OBJECT", "TRVVALMethod::X509", "TRVVALMethod::PKIX"};
    std::unique_ptr<TRVVALMethod::OBJECT> methods[] = {
        std::unique_ptr<TRVVALMethod::OBJECT>(new TRVVALMethod::OBJECT(nullptr, nullptr)),
        std::unique_ptr<TRVVALMethod::OBJECT>(new TRVVALMethod::X509(nullptr, nullptr, nullptr, nullptr)),
        std::unique_ptr<TRVVALMethod::OBJECT>(new TRVVALMethod::PKIX(nullptr, nullptr, nullptr, nullptr))};
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(methods[m]->getInstanceName(), names[m]);
        // A class is of its own kind and of those before it. For X509, m is 1: true for OBJECT and
        // X509, false for PKIX. PKIX is true for all three, so code that tells them apart by
        // isKindOf must test PKIX before X509.
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(methods[m]->isKindOf(names[n]), n <= m) << m << " " << n;
        EXPECT_FALSE(methods[m]->isKindOf("TRVValidator"));
    }
    // The static name agrees with the one an instance reports, so it can be used where no object
    // exists.
    EXPECT_EQ(TRVVALMethod::PKIX::getClassName(), names[2]);
}

}  // namespace
