// Helpers of the certificate tests: openssl runs over DER, its dates read
// back as seconds since 1970, and the validity of a certificate.
#ifndef TESTS_TRVKMLIB_CERTTEST_H
#define TESTS_TRVKMLIB_CERTTEST_H

#include "commandrunner.h"
#include "fixturefile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace certtest {

typedef std::vector<unsigned char> Bytes;

// What openssl writes to standard output (and error, when asked).
inline std::string run(const std::vector<std::string>& args, const Bytes& input = {}, bool withErrors = false)
{
    const CommandResult result = runCommand(openssl(args), input, withErrors);
    return std::string(result.out.begin(), result.out.end());
}

// openssl x509 of a DER certificate with further options.
inline std::string x509(const Bytes& der, std::vector<std::string> options)
{
    std::vector<std::string> args = {"x509", "-inform", "DER", "-noout"};
    args.insert(args.end(), options.begin(), options.end());
    return run(args, der);
}

// The text after "name=" on its line of openssl output.
inline std::string field(const std::string& text, const std::string& name)
{
    const std::string key = name + "=";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// "Dec 26 16:36:00 2026 GMT" as seconds since 1970; -1 when unreadable.
inline int64_t secondsOfDate(const std::string& date)
{
    struct tm broken {};
    if (strptime(date.c_str(), "%b %d %H:%M:%S %Y GMT", &broken) == nullptr)
        return -1;
    return static_cast<int64_t>(timegm(&broken));
}

inline int64_t notBefore(const Bytes& der)
{
    return secondsOfDate(field(x509(der, {"-startdate"}), "notBefore"));
}

inline int64_t notAfter(const Bytes& der)
{
    return secondsOfDate(field(x509(der, {"-enddate"}), "notAfter"));
}

inline int64_t now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

inline std::string pem(const Bytes& der)
{
    return run({"x509", "-inform", "DER"}, der);
}

}  // namespace certtest

#endif
