// Helpers of the key-ring tests: the golden key rings of
// tests/data/trvkmlib/keyring (made by make-keyrings.sh with a writer of
// their own), a head released with the test, and whole-file reads.
#ifndef TESTS_TRVKMLIB_KEYRING_KEYRINGTEST_H
#define TESTS_TRVKMLIB_KEYRING_KEYRINGTEST_H

#include "fixturefile.h"
#include "scratchdir.h"
#include "trvkmkeyring.h"

#include <fstream>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace keyringtest {

using fixture::Bytes;

inline std::string ringPath(const std::string& name)
{
    return fixture::path("trvkmlib/keyring/" + name);
}

inline Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// The password a golden key ring (or a long password) was made with.
inline std::string password(const std::string& name)
{
    const auto values = fixture::readKeyValues(ringPath("passwords.txt"));
    const auto found = values.find(name);
    EXPECT_NE(found, values.end()) << name;
    return found != values.end() ? found->second : std::string();
}

// A file's bytes, or empty when it cannot be read (no test failure).
inline Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline mode_t modeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}

// A head released with its scope.
struct Head {
    Head() = default;
    ~Head() { webdb_deletewholedb(head); }
    Head(const Head&) = delete;
    Head& operator=(const Head&) = delete;
    int read(const std::string& path, const char* pw) { return webdb_read(path.c_str(), pw, &head); }
    std::vector<_WEBDB*> elements() const
    {
        std::vector<_WEBDB*> result;
        for (_webdb_element* node = head.list; node != nullptr; node = node->next)
            result.push_back(node->element);
        return result;
    }
    _webdb_head head {};
};

// An element released with its scope.
struct Element {
    explicit Element(_WEBDB* made = nullptr) : element(made) {}
    ~Element() { webdb_freewebdb(element); }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    _WEBDB* element;
};

inline Bytes blockOf(const _WEBDB* element, unsigned int block)
{
    if (element == nullptr || element->data[block] == nullptr)
        return Bytes();
    return Bytes(element->data[block], element->data[block] + element->length[block]);
}

inline Bytes textBlock(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A new element with the given blocks (empty: absent), for building heads.
inline _WEBDB* makeElement(const std::vector<Bytes>& blocks, unsigned char flags = 0)
{
    _WEBDB* element = static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB)));
    for (unsigned int block = 0; block < blocks.size() && block < WEBDB_BLOCKS; ++block) {
        int error = 0;
        element->data[block] = webdb_dupdata(blocks[block].data(), unsigned(blocks[block].size()), &error);
        element->length[block] = element->data[block] != nullptr ? unsigned(blocks[block].size()) : 0;
    }
    element->flags = flags;
    return element;
}

}  // namespace keyringtest

#endif
