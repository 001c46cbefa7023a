/*
 * Checks TRVString, a string with the interface of std::string but 32-bit positions and lengths.
 * The tests cover searching, comparing, editing, range and length errors, copying and stream input
 * and output. They also fix where it goes beyond std::string: a null C string reads as empty, even
 * when a count comes with it.
 */
#include "trvstring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

const unsigned int npos = TRVString::npos;

TEST(TRVString, NoPositionIsAllOnes32)
{
    EXPECT_EQ(npos, 0xFFFFFFFFu);
    TRVString s("abcdef");
    EXPECT_EQ(s.find('z'), 0xFFFFFFFFu);
    EXPECT_EQ(s.rfind("zz"), npos);
    EXPECT_EQ(s.find_first_of("xyz"), npos);
    EXPECT_EQ(s.find_last_not_of("abcdef"), npos);
    // As a count, npos means up to the end of the string.
    EXPECT_EQ(s.substr(2, npos), TRVString("cdef"));
    EXPECT_EQ(s.max_size(), 0xFFFFFFFFu);
    EXPECT_EQ(TRVString().max_size(), 0xFFFFFFFFu);
}

struct SearchCase {
    const char* what;
    unsigned int got;
    unsigned int want;
};

TEST(TRVString, SearchFamilies)
{
    TRVString s("abcabc");
    // The positions in abcabc are a 0, b 1, c 2, a 3, b 4, c 5. A trailing count limits the
    // needle: "bcx" with 2 searches for bc, and "cb" with 1 excludes only c, which leaves the b at
    // 4. An empty needle is found at 6, the length, but not at 7.
    const SearchCase cases[] = {
        {"find string", s.find(TRVString("bc")), 1},
        {"find from 2", s.find("bc", 2), 4},
        {"find counted", s.find("bcx", 0, 2), 1},
        {"find past end", s.find('a', 100), npos},
        {"rfind", s.rfind('a'), 3},
        {"rfind before 2", s.rfind("bc", 2), 1},
        {"first_of", s.find_first_of("cb"), 1},
        {"last_of", s.find_last_of('b'), 4},
        {"first_not_of", s.find_first_not_of("ab"), 2},
        {"last_not_of", s.find_last_not_of("c"), 4},
        {"last_not_of counted", s.find_last_not_of("cb", npos, 1), 4},
        {"empty needle at the end", s.find("", 6), 6},
        {"empty needle past the end", s.find("", 7), npos},
        {"rfind empty needle", s.rfind(""), 6},
        {"rfind from far past the end", s.rfind('c', 0xFFFFFFFEu), 5},
        {"last_of before 0", s.find_last_of('b', 0), npos},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TRVString, CompareWithCountedCString)
{
    TRVString s("abc");
    // abc against the first two characters of abz: ab is a prefix, so abc is greater.
    EXPECT_GT(s.compare(0, 3, "abz", 2), 0);
    // The null pointer counts as an empty string despite the length 5, so abc is greater.
    EXPECT_GT(s.compare(0, 3, static_cast<const char*>(nullptr), 5), 0);
    EXPECT_EQ(TRVString().compare(0, 0, static_cast<const char*>(nullptr), 5), 0);
    EXPECT_EQ(s.compare(1, 2, "bcd", 2), 0);
    EXPECT_LT(s.compare(TRVString("abd")), 0);
    // Byte order is unsigned: 0xE9 sorts after 'z'.
    EXPECT_GT(TRVString("\xE9").compare("z"), 0);
    EXPECT_LT(TRVString("ab").compare("abc"), 0);
    EXPECT_THROW(s.compare(4, 1, "a"), std::out_of_range);
}

TEST(TRVString, EditingOperations)
{
    TRVString s("hello");
    // The text goes from hello to [hello, then [hello], and then the five characters from position
    // 1 give way to the first five of the new text.
    s.insert(0, "[").append(1, ']').replace(1, 5, "HELLO world", 5);
    EXPECT_STREQ(s.c_str(), "[HELLO]");
    s.erase(1, 2);
    EXPECT_STREQ(s.c_str(), "[LLO]");
    s.erase(3);
    EXPECT_STREQ(s.c_str(), "[LL");
    // Starts at position 1 of xyz, so only yz is added.
    s += TRVString("xyz", 1, npos);
    s += '!';
    s.push_back('?');
    EXPECT_STREQ(s.c_str(), "[LLyz!?");
    s.assign(3, 'q');
    EXPECT_EQ(s, TRVString("qqq"));
    // Growing without a fill character pads with NULs; the shrink below has no use for its x.
    s.resize(5);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(s[4], '\0');
    s.resize(2, 'x');
    EXPECT_EQ(s, TRVString("qq"));

    TRVString other("other");
    s.swap(other);
    EXPECT_EQ(s, TRVString("other"));
    EXPECT_EQ(other, TRVString("qq"));

    char out[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
    // From position 2 of other only her is left, so 3 is returned. No terminator is written, which
    // is why out[3] still holds its dash.
    EXPECT_EQ(s.copy(out, npos, 2), 3u);
    EXPECT_EQ(std::string(out, 4), "her-");
}

TEST(TRVString, PositionsBeyondTheEndRaiseOutOfRange)
{
    TRVString s("abc");
    EXPECT_THROW(s.at(3), std::out_of_range);
    EXPECT_THROW(s.substr(4), std::out_of_range);
    EXPECT_THROW(s.insert(4, "x"), std::out_of_range);
    EXPECT_THROW(s.erase(4, 1), std::out_of_range);
    EXPECT_THROW(s.replace(4, 1, "x"), std::out_of_range);
    EXPECT_THROW(s.append(TRVString("ab"), 3, 1), std::out_of_range);
    EXPECT_THROW(s.assign(TRVString("ab"), 3, 1), std::out_of_range);
    EXPECT_THROW(TRVString(s, 4, 1), std::out_of_range);
    char c;
    EXPECT_THROW(s.copy(&c, 1, 4), std::out_of_range);
    // None of the refused edits may have changed the string.
    EXPECT_EQ(s, TRVString("abc"));
    // A position equal to the length is valid here and gives an empty string, while at(3) above
    // raises.
    EXPECT_NO_THROW(s.substr(3));
}

TEST(TRVString, GrowthBeyondA32BitLengthIsRefusedBeforeAllocating)
{
    TRVString s("ab");
    EXPECT_THROW(s.append(0xFFFFFFFFu, 'x'), std::length_error);
    // 2 + 0xFFFFFFFE is 0x100000000, one more than a 32-bit length can hold; computed in 32 bits
    // it would wrap to 0. The replace below reaches the same total, as 2 - 1 + 0xFFFFFFFF.
    EXPECT_THROW(s.insert(1, 0xFFFFFFFEu, 'x'), std::length_error);
    EXPECT_THROW(s.replace(0, 1, 0xFFFFFFFFu, 'x'), std::length_error);
    EXPECT_EQ(s, TRVString("ab"));
}

TEST(TRVString, CopiesAreIndependent)
{
    TRVString a("shared?");
    TRVString b(a);
    // duplicate() returns a heap object that the caller must delete.
    TRVString* c = a.duplicate();
    b[0] = 'S';
    (*c)[1] = 'H';
    EXPECT_EQ(a, TRVString("shared?"));
    EXPECT_EQ(b, TRVString("Shared?"));
    EXPECT_EQ(*c, TRVString("sHared?"));
    delete c;
    a = a;
    EXPECT_EQ(a, TRVString("shared?"));
}

TEST(TRVString, NullCStringsReadAsEmpty)
{
    const char* none = nullptr;
    EXPECT_TRUE(TRVString(none).empty());
    EXPECT_TRUE(TRVString(none, 4).empty());
    TRVString s("x");
    s += none;
    s.append(none, 3).insert(0, none);
    EXPECT_EQ(s, TRVString("x"));
    EXPECT_EQ(s.compare(none), 1);
    s = none;
    EXPECT_TRUE(s.empty());
}

TEST(TRVString, EmbeddedNulsAreCharacters)
{
    // The explicit length keeps the NUL and the b; without it reading would stop after a.
    TRVString s("a\0b", 3);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s.find('b'), 2u);
    EXPECT_NE(s, TRVString("a"));
}

TEST(TRVString, StreamsReadWordsAndLines)
{
    std::istringstream in("  first second\nrest of line;tail");
    TRVString word;
    in >> word;
    EXPECT_EQ(word, TRVString("first"));
    TRVString line;
    // Reading a word stops before the blank and leaves it in the stream, so the rest of the line
    // starts with it. getline() removes the delimiter without storing it.
    getline(in, line);
    EXPECT_EQ(line, TRVString(" second"));
    getline(in, line, ';');
    EXPECT_EQ(line, TRVString("rest of line"));
    getline(in, line, ';');
    EXPECT_EQ(line, TRVString("tail"));

    std::ostringstream out;
    out << TRVString("shown") << '|';
    TRVString("also").display(out);
    EXPECT_EQ(out.str(), "shown|also");
}

}  // namespace
