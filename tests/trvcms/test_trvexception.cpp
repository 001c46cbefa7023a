/*
 * Checks the exception family: the labelled text dump, the message forms, copying, and class names
 * used for run-time kind checks. Dumps are split into lines and compared one by one, with the time
 * line either matched against a pattern or rebuilt from the exception's own time stamp. The kind
 * checks go through a base reference, so they exercise the virtual functions as a handler for
 * TRVException would.
 */
#include "trvasnexception.h"
#include "trvdbexception.h"
#include "trvdirexception.h"
#include "trvexception.h"
#include "trvkryexception.h"
#include "trvvalexception.h"

#include "envsetting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The day may begin with a space, as in " 5", which is why its first position accepts a blank or a
// digit.
const char kWhenLine[] = "WHEN       [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";

TEST(TRVExceptionDump, FiveLabelledLines)
{
    // The last two arguments name a failed call and its return value; the dump joins them into the
    // WHY line.
    TRVException e("trvcms/src/trvmutex", 78, TRV_ERR_MUTEX_LOCK_FAILED, "trv_src_lock", 105);
    std::ostringstream out;
    out << e;
    const std::string text = out.str();
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "EXCEPTION  TRVException");
    EXPECT_EQ(lines[1], "WHAT       TRV_ERR_MUTEX_LOCK_FAILED");
    EXPECT_EQ(lines[2], "WHERE      trvcms/src/trvmutex [78]");
    EXPECT_THAT(lines[3], ::testing::MatchesRegex(kWhenLine));
    EXPECT_EQ(lines[4], "WHY        trv_src_lock() returned error 105");
}

TEST(TRVExceptionDump, EmptyMessageAndUnnamedCode)
{
    // The code has no symbolic name to print, so WHAT shows the number itself. The empty message
    // drops the WHY line, leaving four lines instead of five.
    TRVKRYException e("trvcms/src/trvkryfactory", 12, 573001, "");
    std::ostringstream out;
    e.dump(out);
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_EQ(lines[0], "EXCEPTION  TRVKRYException");
    EXPECT_EQ(lines[1], "WHAT       573001");
    EXPECT_EQ(lines[2], "WHERE      trvcms/src/trvkryfactory [12]");
}

TEST(TRVExceptionDump, WhereLineIsDecimalWhateverTheStreamBase)
{
    TRVException e("trvcms/src/trvthread", 255, TRV_ERR_THREAD_CREATE_FAILED, "");
    std::ostringstream out;
    // If dump used the stream's base, the line number 255 would appear as 0xff.
    out << std::hex << std::showbase;
    e.dump(out);
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_GE(lines.size(), 3u) << out.str();
    EXPECT_EQ(lines[2], "WHERE      trvcms/src/trvthread [255]");
}

std::string whenLineOf(const TRVException& e)
{
    std::ostringstream out;
    e.dump(out);
    // Index 3 relies on EXCEPTION, WHAT and WHERE taking exactly one line each.
    return linesOf(out.str())[3];
}

// Builds the expected line from the exception's stored time instead of the current clock, so a
// second ticking over between construction and check cannot fail the test.
std::string expectedWhen(std::time_t t, bool utc)
{
    std::tm broken;
    if (utc)
        gmtime_r(&t, &broken);
    else
        localtime_r(&t, &broken);
    // The label takes 11 characters and the date 24 in the C locale, so 64 leaves ample room.
    char text[64];
    std::strftime(text, sizeof text, "WHEN       %a %b %e %H:%M:%S %Y", &broken);
    return text;
}

TEST(TRVExceptionDump, WhenLineIsLocalTime)
{
    TRVException e("f", 1, 0, "m");
    {
        // Each zone has its own block, so the first setting object is gone before the second is
        // made.
        trvtest::EnvSetting zone("TZ", "UTC");
        EXPECT_EQ(whenLineOf(e), expectedWhen(e.getTime(), true));
    }
    {
        // A zone with daylight saving, given as a rule so no zone files are needed.
        trvtest::EnvSetting zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(whenLineOf(e), expectedWhen(e.getTime(), false));
        // This zone is four or five hours behind UTC, so a dump that ignored TZ and printed UTC
        // would be caught here.
        EXPECT_NE(whenLineOf(e), expectedWhen(e.getTime(), true));
    }
}

TEST(TRVException, FailedCallMessage)
{
    TRVException e("trvcms/src/trvtrace", 186, TRV_ERR_MUTEX_CREATE_FAILED, "trv_src_create", 8);
    EXPECT_EQ(e.getMessage(), TRVString("trv_src_create() returned error 8"));
    // Replaces the whole message, and a negative return value keeps its sign.
    e.setMessage("dlopen", -3);
    EXPECT_EQ(e.getMessage(), TRVString("dlopen() returned error -3"));
    e.setMessage("plain");
    EXPECT_EQ(e.getMessage(), TRVString("plain"));
    EXPECT_EQ(e.getFile(), TRVString("trvcms/src/trvtrace"));
    EXPECT_EQ(e.getLine(), 186);
    // Compares with the literal number, so renumbering TRV_ERR_MUTEX_CREATE_FAILED would fail
    // here.
    EXPECT_EQ(e.getError(), 571005);
}

TEST(TRVException, CopyKeepsEverythingAndOwnsItsRecord)
{
    TRVDBException original("trvcms/src/trvdbmanager", 40, TRVDB_ERR_DB_OPEN_FAILED, "open");
    TRVDBException copy(original);
    // A copy that shared its record with the original would now read "changed".
    original.setMessage("changed");
    EXPECT_EQ(copy.getMessage(), TRVString("open"));
    EXPECT_EQ(copy.getTime(), original.getTime());
    EXPECT_EQ(copy.getError(), TRVDB_ERR_DB_OPEN_FAILED);
    EXPECT_EQ(copy.getInstanceName(), TRVString("TRVDBException"));
}

// Runs the same identity checks for one derived class. E must offer a static getClassName and the
// constructor taking file, line, code and message.
template <class E>
void expectFamily(const char* name)
{
    E e("src", 1, 2, "m");
    const TRVException& base = e;
    EXPECT_EQ(E::getClassName(), TRVString(name));
    EXPECT_EQ(base.getInstanceName(), TRVString(name));
    EXPECT_TRUE(base.isKindOf(name));
    EXPECT_TRUE(base.isKindOf("TRVException"));
    // Kind names are case-sensitive.
    EXPECT_FALSE(base.isKindOf("trvexception"));
    for (const char* other : {"TRVASNException", "TRVDBException", "TRVDIRException", "TRVKRYException",
                              "TRVVALException", "TRVPKCS11Exception"}) {
        // Skips the class's own name, so each of the five instantiations refuses the other five
        // names in the list.
        if (TRVString(other) != TRVString(name)) {
            EXPECT_FALSE(base.isKindOf(other)) << name << " is not a " << other;
        }
    }
}

TEST(TRVException, KindsOfTheFamily)
{
    expectFamily<TRVASNException>("TRVASNException");
    expectFamily<TRVDBException>("TRVDBException");
    expectFamily<TRVDIRException>("TRVDIRException");
    expectFamily<TRVKRYException>("TRVKRYException");
    expectFamily<TRVVALException>("TRVVALException");
    TRVException plain("src", 1, 2, "m");
    EXPECT_TRUE(plain.isKindOf("TRVException"));
    EXPECT_FALSE(plain.isKindOf("TRVKRYException"));
}

TEST(TRVException, RaisedByValueCaughtByBase)
{
    try {
        // Catching by reference keeps the thrown object whole, so the derived name is still
        // reported through the base.
        throw TRVVALException("trvcms/src/trvvalmanager", 7, TRVVAL_ERR_REVOKED_CERT, "revoked");
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getInstanceName(), TRVString("TRVVALException"));
        EXPECT_EQ(e.getError(), 575032);
    }
}

}  // namespace
