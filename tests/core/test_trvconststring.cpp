/*
 * Checks that a constant string shares its text when copied whole or assigned, and holds separate
 * text when it is cut from another or made from a TRVString. Sharing is observed through data():
 * equal addresses mean one text, different addresses mean a copy. The searching and comparing
 * calls are pinned with small literals, and the last test copies one string from eight threads to
 * strain the count behind the sharing.
 */
#include "trvconststring.h"
#include "trvexception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(TRVConstString, WholeCopiesShareSubstringsDoNot)
{
    TRVConstString text("abcde");
    TRVConstString whole(text);
    // Start 0 and count 5 cover all of "abcde", so this still shares; leaving out one character at
    // either end gives separate text.
    TRVConstString wholeByCount(text, 0, 5);
    TRVConstString tail(text, 1);
    TRVConstString head(text, 0, 4);
    EXPECT_EQ(whole.data(), text.data());
    EXPECT_EQ(wholeByCount.data(), text.data());
    EXPECT_NE(tail.data(), text.data());
    EXPECT_EQ(tail.compare("bcde"), 0);
    EXPECT_EQ(head.compare("abcd"), 0);

    TRVString source("abcde");
    EXPECT_NE(TRVConstString(source).data(), source.data());
    EXPECT_THROW(TRVConstString(text, 6), std::out_of_range);
}

TEST(TRVConstString, AssignmentShares)
{
    TRVConstString a("first");
    TRVConstString b("second");
    b = a;
    EXPECT_EQ(b.data(), a.data());
    b = b;
    EXPECT_EQ(b.compare("first"), 0);
}

TEST(TRVConstString, AsCString)
{
    TRVConstString text("abcde");
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(text.asCString(buffer, 3, 1), buffer);
    EXPECT_STREQ(buffer, "bcd");
    // The count is cut to what is left: from position 3 of "abcde" that is "de", so 100 does not
    // overrun the 8-byte buffer. Position 5, the length itself, gives an empty string, while 6
    // throws.
    text.asCString(buffer, 100, 3);
    EXPECT_STREQ(buffer, "de");
    text.asCString(buffer, 2, 5);
    EXPECT_STREQ(buffer, "");
    EXPECT_THROW(text.asCString(buffer, 1, 6), std::out_of_range);

    try {
        text.asCString(nullptr, 3, 0);
        FAIL() << "no exception";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), 571002);
        EXPECT_EQ(e.getFile().compare("trvcms/src/trvconststring"), 0);
        EXPECT_EQ(e.getLine(), 197);
        EXPECT_TRUE(e.getMessage().empty());
    }
}

TEST(TRVConstString, SearchesAndComparesAsTRVString)
{
    TRVConstString text("abcabc");
    TRVConstString needle("bc");
    EXPECT_EQ(text.find(needle), 1u);
    EXPECT_EQ(text.rfind(needle), 4u);
    EXPECT_EQ(text.find('z'), TRVConstString::npos);
    EXPECT_EQ(text.find_first_of("cb", 0), 1u);
    EXPECT_EQ(text.find_last_not_of('c'), 4u);
    EXPECT_EQ(text.find_first_not_of(TRVString("ab")), 2u);
    // The count 1 limits the set to 'x', so the 'a' characters in the text do not match.
    EXPECT_EQ(text.find_last_of("xa", TRVConstString::npos, 1), TRVConstString::npos);
    EXPECT_EQ(text.substr(2, 2).compare("ca"), 0);

    // Only "ab" of "abz" is compared, and "abc" is greater for being longer; against the full
    // "abz" it would be less.
    EXPECT_GT(TRVConstString("abc").compare(0, 3, "abz", 2), 0);
    EXPECT_LT(TRVConstString("ab").compare(TRVConstString("abc")), 0);
    EXPECT_EQ(text.compare(3, 3, TRVString("xabc"), 1, 3), 0);
    EXPECT_EQ(text.length(), 6u);
    EXPECT_EQ(text.max_size(), 0xFFFFFFFFu);
    EXPECT_EQ(text.at(2), 'c');

    std::ostringstream os;
    text.display(os);
    EXPECT_EQ(os.str(), "abcabc");
}

TEST(TRVConstString, TRVStringTakesACopy)
{
    TRVConstString shared("label");
    TRVString copy(shared);
    EXPECT_EQ(copy.compare("label"), 0);
    EXPECT_NE(copy.data(), shared.data());
    copy = TRVConstString(3, 'x');
    EXPECT_EQ(copy.compare("xxx"), 0);
}

// Run under the sanitizer build too: a count that goes too low frees the
// text under the other threads, one that goes too high leaks it.
TEST(TRVConstString, CountStaysExactUnderThreads)
{
    TRVConstString shared("suffix.kdb");
    const char* text = shared.data();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                TRVConstString copy(shared);
                // Starting with a text of its own makes the assignment both release one text and
                // take up another.
                TRVConstString other("x");
                other = copy;
                ASSERT_EQ(other.data(), copy.data());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared.data(), text);
    EXPECT_EQ(shared.compare("suffix.kdb"), 0);
}

}  // namespace
