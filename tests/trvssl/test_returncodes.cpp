// Public codes: every text of the message table and every row of the
// conversion from engine codes, against tables transcribed in data/.
#include "sslfixtures.h"
#include "trvreturncodes.h"

#include <set>

namespace {

TEST(ReturnCodes, EveryMessageRowAndTheUnknownValue)
{
    const auto rows = ssltest::table("messages.tsv");
    ASSERT_EQ(rows.size(), 63u);
    std::set<int> seen;
    for (const auto& row : rows) {
        const int code = std::stoi(row[0]);
        EXPECT_STREQ(trv_strerror(code), row[1].c_str()) << code;
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 62u) << "426 has two rows";
    EXPECT_STREQ(trv_strerror(426), "TRV_ERROR_INITIALIZATION_FAILED");
    for (int unknown : {-1, 13, 100, 429, 603, 706, 1501})
        EXPECT_STREQ(trv_strerror(unknown), "Error value unknown") << unknown;
}

TEST(ReturnCodes, EveryConversionRowAndTheDefault)
{
    const auto rows = ssltest::table("conversions.tsv");
    ASSERT_EQ(rows.size(), 46u);
    for (const auto& row : rows) {
        EXPECT_EQ(old2newerr(std::stoi(row[0])), std::stoi(row[1])) << row[0];
        EXPECT_STRNE(trv_strerror(std::stoi(row[1])), "Error value unknown") << row[1];
    }
    // Engine codes without a public counterpart, and one of no kind at all.
    for (int code : {-28, -30, -51, -3, 6, 106})
        EXPECT_EQ(old2newerr(code), TRV_INTERNAL_ERROR) << code;
    // A missing password reads as a bad one, not as "no password".
    EXPECT_EQ(old2newerr(4), TRV_ERROR_BAD_KEYFILE_PASSWORD);
}

TEST(ReturnCodes, EveryConversionIsTracedAlsoSuccess)
{
    ssltest::TraceCapture trace;
    EXPECT_EQ(old2newerr(0), TRV_OK);
    EXPECT_EQ(old2newerr(-20), TRV_INSUFFICIENT_STORAGE);
    EXPECT_TRUE(trace.holds("Old error[ 0 ] converted to new error [ 0 ]"));
    EXPECT_TRUE(trace.holds("Old error[ -20 ] converted to new error [ 4 ]"));
}

}  // namespace
