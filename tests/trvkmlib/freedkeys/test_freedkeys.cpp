// No freed block holds a prime of a private key: the helper program runs
// with the freescan hook preloaded, so that memory libcrypto gives back is
// searched too, for key generation, issuing, request re-creation, export,
// import and the key items.
#include "commandrunner.h"
#include "scratchdir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

TEST(FreedKeys, NoFreedBlockHoldsAPrimeOfAPrivateKey)
{
#ifdef TRV_FREESCAN_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator cannot be hooked";
#endif
    trvtest::ScratchDir dir;
    const CommandResult run =
        runCommand({"/usr/bin/env", std::string("LD_PRELOAD=") + TRV_FREESCAN_HOOK, TRV_FREEDKEYS, dir.path()}, {}, true);
    const std::string out(run.out.begin(), run.out.end());
    ASSERT_EQ(run.status, 0) << out;
    std::map<std::string, long> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find_last_of(' ');
        if (space != std::string::npos && line.find(':') == std::string::npos)
            found[line.substr(0, space)] = std::stol(line.substr(space + 1));
    }
    EXPECT_GE(found["control"], 1) << "the hook must see a freed secret\n" << out;
    for (const char* phase :
         {"self-signed", "request", "issuing", "request re-creation", "export", "import", "key items"})
        EXPECT_EQ(found.count(phase) ? found[phase] : -3, 0) << phase << "\n" << out;
}

}  // namespace
