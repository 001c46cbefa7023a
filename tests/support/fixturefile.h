// Reading the committed test fixtures of tests/data.
#ifndef FIXTUREFILE_H
#define FIXTUREFILE_H

#include <map>
#include <string>
#include <vector>

namespace fixture {

typedef std::vector<unsigned char> Bytes;

// The path of a file below tests/data (TRV_TEST_DATA_DIR is defined for
// every test executable, not for this support library).
#ifdef TRV_TEST_DATA_DIR
inline std::string path(const std::string& relative)
{
    return std::string(TRV_TEST_DATA_DIR) + "/" + relative;
}
#endif
// The whole file; a missing file fails the calling test (empty result).
Bytes readBytes(const std::string& file);
std::string readText(const std::string& file);
// The non-empty lines that do not start with '#'.
std::vector<std::string> readLines(const std::string& file);
// The DER inside every "-----BEGIN <label>-----" block of a PEM file.
std::vector<Bytes> readPem(const std::string& file, const std::string& label);
// key=value lines; a key given several times keeps all its values in order.
std::multimap<std::string, std::string> readKeyValues(const std::string& file);
// Lower-case hex of bytes, and bytes of hex (colons and blanks ignored).
std::string toHex(const unsigned char* data, size_t length);
inline std::string toHex(const Bytes& bytes) { return toHex(bytes.data(), bytes.size()); }
Bytes fromHex(const std::string& hex);
// A parameterised test's name for a fixture file: "x509/p7-certs.der" is
// "p7_certs" (the base name without its extension, other characters than
// letters and digits as '_').
std::string testName(const std::string& file);

}  // namespace fixture

#endif
