/*
 * Checks how TRVUtility turns numbers into text. The error names are compared with a fixture table
 * that pairs codes and names, and the same table tells which nearby codes must have no name and so
 * fall back to decimal text. Further tests tie names to the constants in the header and cover
 * numToString for the integer types at their limits.
 */
#include "fixturefile.h"
#include "trvutility.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct NamedCode {
    int code;
    std::string name;
};

// Each line holds a decimal code, white space and the name. The order of the file is kept and
// duplicates are not removed, so the tests can detect them.
std::vector<NamedCode> loadNames()
{
    std::vector<NamedCode> list;
    for (const std::string& line : fixture::readLines(fixture::path("trvcms/error_names.txt"))) {
        std::istringstream fields(line);
        NamedCode entry;
        fields >> entry.code >> entry.name;
        list.push_back(entry);
    }
    return list;
}

TEST(TRVUtilityErrorString, EveryCodeOfEveryFamilyHasItsName)
{
    const std::vector<NamedCode> list = loadNames();
    // Pins the size of the table, since an empty or shortened fixture would let the loop below
    // pass with little or nothing checked.
    ASSERT_EQ(list.size(), 178u);
    std::set<std::string> seen;
    for (const NamedCode& entry : list) {
        EXPECT_STREQ(TRVUtility::getErrorString(entry.code).c_str(), entry.name.c_str()) << entry.code;
        // insert() reports false for a name already in the set, which catches two codes sharing
        // one name.
        EXPECT_TRUE(seen.insert(entry.name).second) << "name used twice: " << entry.name;
    }
}

TEST(TRVUtilityErrorString, CodesOutsideEveryFamilyGiveTheirDecimalText)
{
    std::set<int> known;
    for (const NamedCode& entry : loadNames())
        known.insert(entry.code);

    // Both neighbours of every run, the unused 573xxx range, the unnamed
    // ASN.1 codes and the extremes.
    std::vector<int> unknown = {0, -1, -571011, 573001, 573500, 577000, 577013, 577900, 577913,
                                0x04E80000, 0x04E8001B, 0x04E8001E, INT_MIN, INT_MAX};
    for (int code : known) {
        // Only neighbours missing from the table are added. Inside a run of consecutive codes both
        // are known and nothing is added, so this picks out the edges.
        for (int neighbour : {code - 1, code + 1}) {
            if (known.count(neighbour) == 0)
                unknown.push_back(neighbour);
        }
    }
    for (int code : unknown) {
        // Guards the hand-written list: a code that later gains a name must be taken out of it.
        ASSERT_EQ(known.count(code), 0u) << code;
        EXPECT_EQ(TRVUtility::getErrorString(code), TRVUtility::numToString(code));
        // Comparing with numToString alone would hide an error common to both functions, so the
        // standard library gives a second opinion.
        EXPECT_STREQ(TRVUtility::getErrorString(code).c_str(), std::to_string(code).c_str());
    }
}

TEST(TRVUtilityErrorString, ConstantsCarryTheirOwnNames)
{
// The # operator turns the argument into text as it is spelled here, while the function receives
// its value. Renaming a constant without changing its string, or the reverse, fails the check.
#define CHECK_NAME(constant) EXPECT_STREQ(TRVUtility::getErrorString(constant).c_str(), #constant)
    CHECK_NAME(TRV_ERR_BAD_ALLOC);
    CHECK_NAME(TRV_ERR_LOAD_LIBRARY_FAILED);
    CHECK_NAME(TRV_ERR_INVALID_DATA);
    CHECK_NAME(TRVKRY_ERR_DECODE_FAILED);
    CHECK_NAME(TRVDB_ERR_CRL_TABLE_NOT_ENABLED);
    CHECK_NAME(TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA);
    CHECK_NAME(TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL);
    CHECK_NAME(TRVDIR_ERR_DELETE_ENTRY_FAILED);
    CHECK_NAME(TRVPKCS11_ERR_DUP_UNIQUE_INDEX_ISSUER_AND_SERIAL_NUMBER);
    CHECK_NAME(TRVPKCS11_ERR_GENERALFUNCTION_FAILED);
    CHECK_NAME(TRVPKCS11_ERR_RANDOMDATAGEN_FAILED);
#undef CHECK_NAME
    // The checks above would still pass if a constant and its table entry moved together, so a few
    // values are fixed as numbers.
    EXPECT_EQ(TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA, 575025);
    EXPECT_EQ(TRVPKCS11_ERR_GENERALFUNCTION_FAILED, 577901);
    EXPECT_STREQ(TRVUtility::getErrorString(0x04E8001A).c_str(), "ASN_PKCS12_BAD_VERSION");
}

TEST(TRVUtilityNumToString, EveryIntegerType)
{
    const struct {
        TRVString got;
        const char* want;
    } cases[] = {
        {TRVUtility::numToString(static_cast<char>(200)), "200"},
        {TRVUtility::numToString(static_cast<char>(-1)), "255"},
        {TRVUtility::numToString('A'), "65"},
        {TRVUtility::numToString(static_cast<unsigned char>(0)), "0"},
        {TRVUtility::numToString(static_cast<short>(-1)), "-1"},
        {TRVUtility::numToString(static_cast<short>(SHRT_MIN)), "-32768"},
        {TRVUtility::numToString(static_cast<unsigned short>(65535)), "65535"},
        {TRVUtility::numToString(INT_MIN), "-2147483648"},
        {TRVUtility::numToString(4294967295u), "4294967295"},
        {TRVUtility::numToString(LONG_MIN), "-9223372036854775808"},
        {TRVUtility::numToString(ULONG_MAX), "18446744073709551615"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.got.c_str(), c.want);
}

}  // namespace
