// Test vectors kept as data: blocks of "name = value" lines separated by
// blank lines, "#" starting a comment line.  A value is hexadecimal bytes or
// a double-quoted text with the escapes \n \r \t \0 \" and \\.
#ifndef TESTS_KRYSOFTWARE_VECTORFILE_H
#define TESTS_KRYSOFTWARE_VECTORFILE_H

#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

class Vector {
public:
    Vector(std::string file, int line) : file_(std::move(file)), line_(line) {}
    void add(const std::string& name, const std::string& value) { values_[name] = value; }

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    Bytes bytes(const std::string& name) const;
    std::string text(const std::string& name) const;
    long number(const std::string& name) const;
    // "file:line" of the block, for failure messages.
    std::string where() const { return file_ + ":" + std::to_string(line_); }

private:
    const std::string& raw(const std::string& name) const;

    std::string file_;
    int line_;
    std::map<std::string, std::string> values_;
};

// Reads tests/data/krysoftware/<name>; fails the test when it cannot.
std::vector<Vector> readVectors(const std::string& name);

Bytes fromHex(const std::string& hex);
std::string toHex(const unsigned char* data, size_t length);
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }
inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

#endif
