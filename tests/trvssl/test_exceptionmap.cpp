// Core exceptions turned into engine codes: every row of the mapping (data/
// exceptioncodes.tsv), the edges of each family, and the trace lines.
#include "sslcmserror.h"
#include "sslfixtures.h"
#include "trvasnexception.h"
#include "trvdbexception.h"
#include "trvpkcs11exception.h"
#include "trvvalexception.h"

#include <map>

namespace {

// Checks how core exceptions become engine codes, through cms_exceptionToError and through
// cms_runCaught, which also deals with other thrown types. The sweep and the boundary cases wrap a
// bare number in a base TRVException by way of mapped(), so only the code varies; the subclass
// test builds its own exceptions. Trace lines are read from a TraceCapture, which has to exist
// before the call whose lines are wanted.
int mapped(int code)
{
    return cms_exceptionToError(TRVException("test", 1, code, ""));
}

TEST(ExceptionMap, EveryRowAndEveryUnlistedCodeOfTheFamilies)
{
    std::map<int, int> listed;
    for (const auto& row : ssltest::table("exceptioncodes.tsv"))
        listed[std::stoi(row[0])] = std::stoi(row[1]);
    // A core code given twice collapses into one map entry, so this count catches a repeated row
    // as well as a missing one.
    ASSERT_EQ(listed.size(), 138u);
    // Each family from below its first code to past its last, and the
    // ASN.1 runtime's range with its neighbours.
    std::vector<std::pair<int, int>> spans = {{571000, 571020}, {572000, 572025}, {574000, 574035},
                                              {575000, 575060}, {576000, 576012}, {577000, 577015},
                                              {577900, 577915}, {0x04E80000, 0x04E80025}};
    // Rows are looked up only for codes inside these spans, both ends included. A new row outside
    // them would be counted above but its mapping never tried, so widen a span along with the
    // table.
    for (const auto& [first, last] : spans) {
        for (int code = first; code <= last; ++code) {
            const auto found = listed.find(code);
            EXPECT_EQ(mapped(code), found != listed.end() ? found->second : -99) << code;
        }
    }
}

TEST(ExceptionMap, SubclassesMapByTheirCode)
{
    EXPECT_EQ(cms_exceptionToError(TRVDBException("db", 2, 574016, "")), SSL_ERR_BAD_KEYFILE_PASSWORD);
    EXPECT_EQ(cms_exceptionToError(TRVASNException("asn", 3, 0x04E80004, "")), SSL_ERR_ASN);
    EXPECT_EQ(cms_exceptionToError(TRVVALException("val", 4, 575042, "")), SSL_ERR_LDAP_NOT_AVAILABLE);
    // 577007 has no row, so the exception's type alone earns no code of its own.
    EXPECT_EQ(cms_exceptionToError(TRVPKCS11Exception("token", 5, 577007, "")), SSL_ERR_UNKNOWN);
}

struct TracedCase {
    int code;
    int engineCode;
    const char* unknownLine;  // null when the code has a row
};

TEST(ExceptionMap, BoundariesWithTheirTraceLines)
{
    // 0x04E80000 is 82313216 and lies just below the ASN.1 range; 0x04E80001 and 0x04E8001E are
    // its two ends, and 0x04E8001F is the first code past it. 575001 also gives -99 but is traced
    // by name instead of by number.
    const TracedCase cases[] = {
        {0x04E80000, -99, "UNKNOWN_ERROR set: unknown return value 82313216 from CMS."},
        {0x04E80001, -37, nullptr},
        {0x04E8001E, -37, nullptr},
        {0x04E8001F, -99, "UNKNOWN_ERROR set: unknown return value 82313247 from CMS."},
        {574016, 4, nullptr},
        {574017, 16, nullptr},
        {574018, 3, nullptr},
        {575042, -34, nullptr},
        {575001, -99, "UNKNOWN_ERROR set: TRVVAL_ERR_UNKNOWN_ERROR from CMS."},
        {577007, -99, "UNKNOWN_ERROR set: unknown return value 577007 from CMS."},
    };
    for (const TracedCase& c : cases) {
        // A new capture for each case, so that a line traced for an earlier code cannot satisfy or
        // spoil this one.
        ssltest::TraceCapture trace;
        EXPECT_EQ(mapped(c.code), c.engineCode) << c.code;
        const std::vector<std::string> lines = trace.messages();
        const std::string codeLine = "CMS exception code: " + std::to_string(c.code) + ".";
        EXPECT_NE(std::find(lines.begin(), lines.end(), codeLine), lines.end()) << c.code;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        const bool unknownTraced =
            std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("UNKNOWN", 0) == 0; });
        if (c.unknownLine != nullptr)
            EXPECT_TRUE(trace.holds(c.unknownLine)) << c.code;
        else
            EXPECT_FALSE(unknownTraced) << c.code;
    }
}

// Whatever a key context throws becomes a code: a core exception (traced),
// exhausted memory, an int code, or anything else (traced as unknown).
TEST(ExceptionMap, TheCatchFrame)
{
    ssltest::TraceCapture trace;
    EXPECT_EQ(cms_runCaught([]() -> int { throw TRVDBException("db", 9, 574018, "corrupt"); }), 3);
    EXPECT_EQ(cms_runCaught([]() -> int { throw std::bad_alloc(); }), SSL_ERR_NO_MEMORY);
    // The cast makes the thrown type exactly int: a handler for int would not catch an
    // enumeration, which would then count as an unknown exception.
    EXPECT_EQ(cms_runCaught([]() -> int { throw int(SSL_ERR_KEYFILE_CERT_EXPIRED); }), 105);
    EXPECT_EQ(cms_runCaught([]() -> int { throw "text"; }), SSL_ERR_UNKNOWN);
    EXPECT_EQ(cms_runCaught([] { return 7; }), 7);
    EXPECT_TRUE(trace.holds("UNKNOWN_ERROR set: unknown exception caught."));
    const auto lines = trace.messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("corrupt") != std::string::npos; }))
        << "the exception itself is traced";
}

}  // namespace
