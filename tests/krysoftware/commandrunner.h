// Runs an outside program (the openssl command, Debian's python3) with the
// given standard input and collects its standard output (and its standard
// error with it, when asked).  No shell is used.
#ifndef TESTS_KRYSOFTWARE_COMMANDRUNNER_H
#define TESTS_KRYSOFTWARE_COMMANDRUNNER_H

#include "vectorfile.h"

#include <string>
#include <vector>

struct CommandResult {
    int status = -1;  // exit status, -1 when it did not run or end normally
    Bytes out;
};

CommandResult runCommand(const std::vector<std::string>& argv, const Bytes& input = {}, bool withErrors = false);

// argv for the openssl command with the legacy and default providers.
std::vector<std::string> openssl(std::vector<std::string> args);

#endif
