// The example program of scripts/example.sh: built against the public
// headers, every step succeeds, and openssl reads the two certificates as
// a CA's own and one it issued.
#include "commandrunner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Example, EveryStepSucceedsAndOpensslReadsTheCertificates)
{
    const CommandResult run =
        runCommand({"/usr/bin/env", "bash", TRV_SOURCE_DIR "/scripts/example.sh", TRV_BUILD_DIR}, {}, true);
    const std::string out(run.out.begin(), run.out.end());
    ASSERT_EQ(run.status, 0) << out;
    std::istringstream lines(out);
    std::vector<std::string> steps, names;
    for (std::string line; std::getline(lines, line);) {
        // With position 0, rfind can match only at the start of the line, which makes these prefix
        // tests.
        if (line.rfind("TRVKM_", 0) == 0 || line.rfind("  valid", 0) == 0 || line.rfind("  same", 0) == 0)
            steps.push_back(line);
        if (line.rfind("  subject CN", 0) == 0) {
            EXPECT_NE(line.find(" Example Server"), std::string::npos) << line;
        }
        if (line.rfind("subject=", 0) == 0 || line.rfind("issuer=", 0) == 0)
            names.push_back(line);
    }
    // The count comes first, since the loop below would also pass with no steps at all.
    ASSERT_EQ(steps.size(), 12u) << out;
    // The last character carries the result: an indented line ends in a boolean that must be 1, a
    // TRVKM_ line in a return code that must be 0.
    for (const std::string& step : steps)
        EXPECT_EQ(step.back(), step.rfind("  ", 0) == 0 ? '1' : '0') << step;
    const std::string ca = "C = US, O = Example Org, CN = Example CA";
    // In the order printed: the CA's certificate with subject and issuer equal, then the server's
    // with the CA as issuer.
    EXPECT_EQ(names, (std::vector<std::string>{"subject=" + ca, "issuer=" + ca,
                                               "subject=C = US, O = Example Org, CN = Example Server",
                                               "issuer=" + ca}));
}

}  // namespace
