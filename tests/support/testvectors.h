// Test vectors kept in data files, one small reader for all families.
//
// A file holds blocks of "name = value" lines; a blank line ends a block and
// "#" starts a comment line.  A value is hexadecimal bytes (blanks allowed
// between pairs), "quoted text" taken byte for byte, or a word such as a
// number or a name.  Every block becomes one TestVector.
#ifndef TESTVECTORS_H
#define TESTVECTORS_H

#include <map>
#include <string>
#include <vector>

namespace trvtest {

using Bytes = std::vector<unsigned char>;

// "00 0a ff" or "000aff"; throws std::invalid_argument for anything else.
Bytes fromHex(const std::string& hex);
std::string toHex(const Bytes& bytes);
Bytes fromText(const std::string& text);

class TestVector
{
public:
    bool has(const std::string& name) const;
    // The raw value text; throws std::out_of_range when the name is missing.
    const std::string& text(const std::string& name) const;
    // Hexadecimal or quoted text as bytes.
    Bytes bytes(const std::string& name) const;
    unsigned long number(const std::string& name) const;
    // Where the block starts, for failure messages: "file:line".
    const std::string& where() const { return m_where; }

    void set(const std::string& name, const std::string& value) { m_values[name] = value; }
    void setWhere(const std::string& where) { m_where = where; }

private:
    std::map<std::string, std::string> m_values;
    std::string m_where;
};

// Reads every block of the file; throws std::runtime_error naming the file
// and line of a malformed one, or when the file cannot be read.
std::vector<TestVector> readTestVectors(const std::string& path);

} // namespace trvtest

#endif
