// DER put together by hand for the tests: one element around its contents
// (definite length, short or long form), and parts joined in order.
#ifndef TRVTEST_DERBUILD_H
#define TRVTEST_DERBUILD_H

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace trvtest {

inline std::vector<unsigned char> tlv(unsigned char tag, const std::vector<unsigned char>& contents)
{
    std::vector<unsigned char> out{tag};
    const size_t n = contents.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        std::vector<unsigned char> length;
        for (size_t rest = n; rest != 0; rest >>= 8)
            length.insert(length.begin(), static_cast<unsigned char>(rest & 0xFF));
        out.push_back(static_cast<unsigned char>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

inline std::vector<unsigned char> cat(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> out;
    for (const std::vector<unsigned char>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace trvtest

#endif
