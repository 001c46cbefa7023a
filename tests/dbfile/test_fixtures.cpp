// Hand-made files of tests/data/dbfile (written by its independent
// make-fixtures.py): what opening each gives, and that a read-only open
// leaves every byte as it was.
#include "tablecase.h"

#include <gtest/gtest.h>

#include <filesystem>

using tablecase::errorOf;
using tablecase::readFile;
using tablecase::settings;

using tablecase::READONLY;
using tablecase::UPDATE;

namespace {

// One open to try: `expected` is the code errorOf must return, 0 for an open that succeeds, and it
// holds for the read-only and the update open alike.
struct Fixture {
    const char* file;
    const char* password;
    int expected;
};

const Fixture FIXTURES[] = {
    {"minor1-tails.kdb", "fixture-pw", 0},
    {"minor1-tails.kdb", "fixture-PW", TRVDB_ERR_INVALID_DB_PASSWORD},
    {"swapped.kdb", "fixture-pw", 0},
    {"tail-changed.kdb", "fixture-pw", TRVDB_ERR_DB_CORRUPTION},
    {"expiry-changed.kdb", "fixture-pw", TRVDB_ERR_INVALID_DB_PASSWORD},
    {"bad-magic.kdb", "fixture-pw", TRVDB_ERR_INVALID_DB_HEADER},
    {"bad-major.kdb", "fixture-pw", TRVDB_ERR_INVALID_DB_HEADER},
    {"short.kdb", "fixture-pw", TRVDB_ERR_DB_READ_FAILED},
    {"trailing.kdb", "fixture-pw", TRVDB_ERR_DB_CORRUPTION},
    {"not-a-table.bin", "fixture-pw", TRVDB_ERR_INVALID_DB_PASSWORD},
    {"empty-minor0.rdb", "fixture-pw", TRVDB_ERR_INVALID_DB_HEADER},
};

class HandMadeFile : public ::testing::TestWithParam<Fixture> {};

TEST_P(HandMadeFile, OpensAsTheFormatSays)
{
    const Fixture& f = GetParam();
    trvtest::ScratchDir dir;
    // Each case works on its own scratch copy, so an update open cannot alter the shared fixture.
    const std::string copy = dir.file(f.file);
    std::filesystem::copy_file(TRV_TEST_DATA_DIR "/dbfile/" + std::string(f.file), copy);
    const std::string before = readFile(copy);
    // Each table is closed again inside the lambda before the next mode opens the same copy, so
    // the byte comparison below covers both opens and their closes, the update one included.
    for (tablecase::Mode mode : {READONLY, UPDATE})
        EXPECT_EQ(errorOf([&] { TestTable t(settings(f.password, mode), copy); }), f.expected) << int(mode);
    EXPECT_EQ(readFile(copy), before);
}

TEST(HandMadeFile, OldMinorVersionReadsItsLiveRecords)
{
    trvtest::ScratchDir dir;
    const std::string copy = dir.file("old.kdb");
    std::filesystem::copy_file(TRV_TEST_DATA_DIR "/dbfile/minor1-tails.kdb", copy);
    TestTable t(settings("fixture-pw", READONLY), copy);
    EXPECT_EQ(t.getHeader().getMinorVersionNumber(), 1);
    // Record 2 is absent from the records expected, yet the last ID is still 3: IDs may have gaps,
    // so the count of records does not give the last one.
    EXPECT_EQ(t.records(), (Records {{1, "payload-1"}, {3, "payload-3"}}));
    EXPECT_EQ(t.getLastRecordID(), 3u);
}

// Test names must be unique and free of punctuation; the index keeps a file listed twice apart, as
// in 0_minor1_tails_kdb and 1_minor1_tails_kdb.
std::string fixtureName(const ::testing::TestParamInfo<Fixture>& info)
{
    std::string name = std::to_string(info.index) + "_" + info.param.file;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, HandMadeFile, ::testing::ValuesIn(FIXTURES), fixtureName);

}  // namespace
