// Dispatch over attached providers: the real software provider ("soft")
// and toy token providers attached through the registry's test token
// plug-in (see tokenfakes.h).  Every case also runs on a copy of the
// composite, made after the preference was set.
#include "tokenfakes.h"
#include "trvkrycompositealgorithmfactory.h"
#include "trvkryexception.h"
#include "trvpkcs11exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks which attached provider answers a request and which one the composite then remembers.
// Each row of kCases names the providers in the order they are attached, an optional preference
// and the expected outcome; the one parameterised test builds the composite from it, and ask()
// reduces whatever happens to a short word that can be compared with the table. The copy is asked
// too, and its toy providers mark their tags with an apostrophe, so an answer from one of the
// originals would be noticed.
typedef TRVKRYCompositeAlgorithmFactory Composite;

enum class Request { SHA1, TOKEN_KEY_SIGNATURE };

struct DispatchCase
{
    // Also becomes the gtest parameter name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> providers;  // "soft" or a toy's library name
    int preferred;                       // index into providers, -1 for none
    bool warmUp;                         // an unpinned request succeeds first
    Request request;
    std::string outcome;                 // winner's tag, "soft", "null" or "throws"
    int winner;                          // its index, -1 for none
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Must name the same method that ask() calls for the request, since the preference is set and the
// last handler read under this ID.
Composite::AlgorithmFactoryMethodID methodOf(Request request)
{
    return request == Request::SHA1 ? Composite::METHOD_SHA1_DIGEST : Composite::METHOD_MD5WITHRSA_SIGNATURE;
}

// "null", "throws", "other token" (577004), or who made the result.
std::string ask(const Composite& composite, Request request)
{
    std::unique_ptr<TRVKRYAlgorithm> result;
    try {
        if (request == Request::SHA1)
            result.reset(composite.make_SHA1_DigestAlgorithm());
        else
            result.reset(composite.make_MD5WithRSA_SignatureAlgorithm(tokenfake::tokenKey()));
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_ALGORITHM_INIT_FAILED);
        return "throws";
    } catch (const TRVPKCS11Exception& e) {
        EXPECT_EQ(e.getError(), TRVPKCS11_ERR_TOKEN_LABEL_MISMATCH);
        return "other token";
    }
    if (!result)
        return "null";
    const std::string tag = tokenfake::tagOf(*result);
    return tag.empty() ? "soft" : tag;
}

// Only a toy's tag changes in a copy: "T" becomes "T'", while "soft", "null", "throws" and "other
// token" stay as they are.
std::string copied(const std::string& outcome)
{
    const bool toy = outcome != "soft" && outcome != "null" && outcome != "throws" && outcome != "other token";
    return toy ? outcome + "'" : outcome;
}

class CompositeDispatch : public ::testing::TestWithParam<DispatchCase>
{
protected:
    void SetUp() override { tokenfake::install(); }
};

TEST_P(CompositeDispatch, AnswersAndRecordsTheHandler)
{
    const DispatchCase& c = GetParam();
    const Composite::AlgorithmFactoryMethodID id = methodOf(c.request);
    Composite composite;
    // Same order as c.providers, so preferred and winner index both.
    std::vector<const TRVKRYAlgorithmFactory*> attached;
    for (const std::string& provider : c.providers)
        attached.push_back(provider == "soft"
                               ? composite.attachImpl(TRVKRYAttachInfo::SOFTWARE())
                               : composite.attachImpl(TRVKRYAttachInfo::PKCS11(provider.c_str(), 0, TRVBuffer())));

    const TRVKRYAlgorithmFactory* before = nullptr;
    if (c.warmUp) {
        // The warm-up has to come before the preference. In
        // PreferredDecliningGivesNullAndKeepsTheLast the software answers here and becomes the
        // last handler; D, pinned afterwards, gives null, and the last handler must still be the
        // software.
        ASSERT_NE(ask(composite, c.request), "null");
        before = composite.getLastImplHandler(id);
        ASSERT_NE(before, nullptr);
    }
    if (c.preferred >= 0)
        composite.setImplHandler(id, attached[c.preferred]);

    std::unique_ptr<TRVKRYAlgorithmFactory> duplicate(composite.duplicate());
    const auto& copy = static_cast<const Composite&>(*duplicate);

    EXPECT_EQ(ask(composite, c.request), c.outcome);
    // Without a winner the record must be what it was: the warm-up's handler, or null if there was
    // none.
    EXPECT_EQ(composite.getLastImplHandler(id), c.winner >= 0 ? attached[c.winner] : before);

    EXPECT_EQ(ask(copy, c.request), copied(c.outcome)) << "copy";
    const TRVKRYAlgorithmFactory* copyLast = copy.getLastImplHandler(id);
    // The copy starts with no last handler, even after a warm-up of the source, so a request
    // without a winner leaves null here and not the value of before.
    if (c.winner < 0) {
        EXPECT_EQ(copyLast, nullptr) << "copy";
    } else if (c.preferred >= 0) {
        EXPECT_EQ(copyLast, copy.getImplHandler(id)) << "copy";
    }
    for (const TRVKRYAlgorithmFactory* original : attached)
        EXPECT_NE(copyLast, original) << "copy";
}

// A null answer or a token mismatch sends an unpinned walk on to the next provider, while the
// exception of throw:X ends it. In KeyOfAnotherTokenGoesOnToTheNext the software gives null,
// other:A reports a mismatch and B, index 2, answers; with D in place of B nobody does, and the
// mismatch is raised at the end.
const DispatchCase kCases[] = {
    {"SoftwareAttachedFirstAnswers", {"soft", "answer:T"}, -1, false, Request::SHA1, "soft", 0},
    {"TokenAttachedFirstAnswers", {"answer:T", "soft"}, -1, false, Request::SHA1, "T", 0},
    {"FirstOfTwoAnswers", {"answer:A", "answer:B"}, -1, false, Request::SHA1, "A", 0},
    {"FirstNonNullWins", {"decline:D", "soft", "answer:T"}, -1, false, Request::SHA1, "soft", 1},
    {"PreferenceRestrictsTheWalk", {"soft", "answer:T"}, 1, false, Request::SHA1, "T", 1},
    {"PreferenceForTheFirst", {"answer:A", "answer:B"}, 0, false, Request::SHA1, "A", 0},
    {"PreferredDecliningGivesNullAndKeepsTheLast", {"soft", "decline:D"}, 1, true, Request::SHA1, "null", -1},
    {"NobodyAnswers", {"decline:D", "decline:E"}, -1, false, Request::SHA1, "null", -1},
    {"ExceptionPropagates", {"throw:X", "soft"}, -1, false, Request::SHA1, "throws", -1},
    {"PreferredThrowingKeepsTheLast", {"soft", "throw:X"}, 1, true, Request::SHA1, "throws", -1},
    {"ThrowerAfterTheWinnerIsNotAsked", {"soft", "throw:X"}, -1, false, Request::SHA1, "soft", 0},
    {"TokenKeyFallsThroughTheSoftware", {"soft", "answer:T"}, -1, false, Request::TOKEN_KEY_SIGNATURE, "T", 1},
    {"TokenKeyNobodyTakes", {"soft", "decline:D"}, -1, false, Request::TOKEN_KEY_SIGNATURE, "null", -1},
    {"TokenKeyPinnedToTheSoftware", {"soft", "answer:T"}, 0, false, Request::TOKEN_KEY_SIGNATURE, "null", -1},
    {"KeyOfAnotherTokenGoesOnToTheNext", {"soft", "other:A", "answer:B"}, -1, false, Request::TOKEN_KEY_SIGNATURE,
     "B", 2},
    {"KeyOfNoAttachedTokenRaises577004", {"soft", "other:A", "decline:D"}, -1, false, Request::TOKEN_KEY_SIGNATURE,
     "other token", -1},
    {"OtherTokenPreferredRaises577004", {"soft", "other:A", "answer:B"}, 1, false, Request::TOKEN_KEY_SIGNATURE,
     "other token", -1},
    {"ExceptionAfterAnotherTokenPropagates", {"other:A", "throw:X"}, -1, false, Request::TOKEN_KEY_SIGNATURE,
     "throws", -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompositeDispatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

} // namespace
