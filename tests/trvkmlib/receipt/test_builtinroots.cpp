// The built-in roots a new key database starts with, at three moments: when
// six of them were valid, when all were, and now, when none is.
#include "commandrunner.h"
#include "keydbfixture.h"
#include "scratchdir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The creation's code and the records, as the helper prints them.
std::vector<std::string> createdAt(const std::string& when, const std::vector<std::string>& extra = {})
{
    trvtest::ScratchDir dir;
    std::vector<std::string> argv = {"/usr/bin/env", "ASAN_OPTIONS=verify_asan_link_order=0", "faketime", when,
                                     TRV_BIN_DIR "/trvkmcreatedb", dir.path()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const CommandResult run = runCommand(argv, {}, true);
    EXPECT_EQ(run.status, 0) << std::string(run.out.begin(), run.out.end());
    std::istringstream lines(std::string(run.out.begin(), run.out.end()));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);)
        result.push_back(line);
    return result;
}

const char* const kClass1 = "Verisign Class 1 Public Primary Certification Authority";
const char* const kThawte[] = {"Thawte Server CA", "Thawte Premium Server CA", "Thawte Personal Basic CA",
                               "Thawte Personal Freemail CA", "Thawte Personal Premium CA"};

TEST(BuiltInRoots, In2015TheSixStillValid)
{
    std::vector<std::string> expected = {"rc 0", std::string(kClass1) + "|1|0"};
    for (const char* label : kThawte)
        expected.push_back(std::string(label) + "|1|0");
    EXPECT_EQ(createdAt("2015-06-01 12:00:00"), expected);
}

TEST(BuiltInRoots, In2002AllNineTheMD2OnesVerified)
{
    std::vector<std::string> expected = {"rc 0",
                                         "Verisign Class 3 Public Primary Certification Authority|1|0",
                                         "Verisign Class 2 Public Primary Certification Authority|1|0",
                                         std::string(kClass1) + "|1|0",
                                         "RSA Secure Server Certification Authority|1|0"};
    for (const char* label : kThawte)
        expected.push_back(std::string(label) + "|1|0");
    EXPECT_EQ(createdAt("2002-06-01 12:00:00"), expected);
}

TEST(BuiltInRoots, ATamperedRootIsRefusedOnItsSignature)
{
    // An MD2 root and an MD5 root with one signature bit flipped, at a time
    // when the untouched ones are stored: with its own signature failing, a
    // self-signed certificate makes no chain (34).
    for (const char* order : {"1", "6"})
        EXPECT_EQ(createdAt("2002-06-01 12:00:00", {"tampered", order}),
                  std::vector<std::string>{"rc 34"})
            << order;
}

class BuiltInRootsToday : public receipt::KeyDbTest {};

TEST_F(BuiltInRootsToday, NoneValidCreationSucceeds)
{
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(rows().empty());
}

}  // namespace
