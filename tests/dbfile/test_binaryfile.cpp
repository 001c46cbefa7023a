// FileDBBinaryFile and FileDBBuffer: the failures and their codes, and the
// byte-0 locks against a real second process.
#include "childprocess.h"
#include "filedbbinaryfile.h"
#include "filedbbuffer.h"
#include "tablecase.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using tablecase::errorOf;
using tablecase::readFile;
using tablecase::writeFile;

using tablecase::READONLY;
using tablecase::UPDATE;

namespace {

class BinaryFile : public tablecase::TableTest {
protected:
    TRVConstString name() const { return TRVConstString(table().c_str()); }
};

TEST_F(BinaryFile, OpenNewRefusesAnExistingFileAndLeavesIt)
{
    // The contents are compared at the end, so a create that truncated the file before failing
    // would show.
    writeFile(table(), "keep me");
    FileDBBinaryFile file;
    EXPECT_EQ(errorOf([&] { file.openNew(name()); }), TRVDB_ERR_DB_CREATE_FAILED);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(readFile(table()), "keep me");
}

TEST_F(BinaryFile, NewFileIsPrivateToItsOwner)
{
    FileDBBinaryFile file;
    file.openNew(name());
    struct stat info {};
    ASSERT_EQ(stat(table().c_str(), &info), 0);
    // The exact mode matters: creating with 0666 under the common umask 022 would give 0644 and
    // fail here.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(BinaryFile, ShortReadReportsTheBytesThatWereThere)
{
    writeFile(table(), std::string(50, 'x'));
    FileDBBinaryFile file(name(), READONLY);
    unsigned char bytes[80];
    try {
        file.read(bytes, 80);
        FAIL() << "read past the end";
    } catch (const TRVDBException& e) {
        EXPECT_EQ(e.getError(), TRVDB_ERR_DB_READ_FAILED);
        // The 50 is the number of bytes the file had, out of the 80 asked for, and not a system
        // error code.
        EXPECT_STREQ(e.getMessage().c_str(), "trv_read() returned error 50");
    }
}

TEST_F(BinaryFile, PositionsAndLength)
{
    writeFile(table(), std::string(123, 'x'));
    FileDBBinaryFile file(name(), UPDATE);
    EXPECT_EQ(file.setPosition(0, FILEDB_FROM_END), 123u);
    EXPECT_EQ(file.setPosition(10, 7), 10u);  // unknown origin: from the start
    // Counts from the position the line before left: 10 + 5 = 15. The unknown origin must
    // therefore have moved the position and not just returned the number.
    EXPECT_EQ(file.setPosition(5, FILEDB_FROM_CURRENT), 15u);
    file.setSize(200);
    EXPECT_EQ(file.getSize(), 200u);
    // One byte above the limit is refused as a write failure.
    EXPECT_EQ(errorOf([&] { file.setSize(FILEDB_MAX_FILE_SIZE + 1); }), TRVDB_ERR_DB_WRITE_FAILED);
}

TEST_F(BinaryFile, ClosedFileAndDoubleOpen)
{
    writeFile(table(), "x");
    FileDBBinaryFile file;
    // The object has not opened a file yet, so closing it or asking for its name is an error and
    // not a silent success.
    EXPECT_EQ(errorOf([&] { file.close(); }), TRVDB_ERR_DB_NOT_OPENED);
    EXPECT_EQ(errorOf([&] { file.getFileName(); }), TRVDB_ERR_DB_NOT_OPENED);
    file.openExisting(name(), READONLY);
    EXPECT_EQ(errorOf([&] { file.openExisting(name(), READONLY); }), TRVDB_ERR_DB_ALREADY_OPENED);
    EXPECT_EQ(errorOf([&] { FileDBBinaryFile other(name(), 7); }), TRVDB_ERR_DB_OPEN_FAILED);
}

TEST_F(BinaryFile, TemporaryFileLivesInTheGivenDirectoryAndLeavesNothing)
{
    FileDBBinaryFile file;
    file.openTmpFile(TRVConstString((dir_.path() + "/").c_str()));
    const unsigned char bytes[3] = {1, 2, 3};
    file.write(bytes, 3);
    EXPECT_EQ(file.getSize(), 3u);
    file.close();
    // Looked at after the close, so the test holds whether the name disappears at the open or at
    // the close.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(BinaryFile, FullPathOfARelativeNameAndATooLongOne)
{
    TRVString full;
    // The test makes no directory "a", so the result must not depend on one being there.
    FileDBBinaryFile::fullPathName(full, "a/../keys.kdb");
    EXPECT_EQ(std::string(full.c_str()), std::filesystem::current_path().string() + "/keys.kdb");
    const std::string tooLong(PATH_MAX + 10, 'a');
    EXPECT_EQ(errorOf([&] { FileDBBinaryFile::fullPathName(full, tooLong.c_str()); }), TRVDB_ERR_DB_OPEN_FAILED);
}

// Range locks of a read-only open are shared; a zero length is refused.
TEST_F(BinaryFile, RangeLocksRemoveAndRename)
{
    writeFile(table(), std::string(100, 'x'));
    {
        FileDBBinaryFile first(name(), READONLY);
        FileDBBinaryFile second(name(), READONLY);
        first.lock(10, 5, FileDBBinaryFile::lockFlags(READONLY));
        // Byte 12 lies within the first range, bytes 10 to 14, so the two locks overlap and must
        // both be granted.
        second.lock(12, 1, FileDBBinaryFile::lockFlags(READONLY));
        EXPECT_EQ(errorOf([&] { first.lock(0, 0, FileDBBinaryFile::lockFlags(READONLY)); }), TRVDB_ERR_DB_LOCK_FAILED);
        first.unlock(10, 5);
        second.unlock(12, 1);
    }
    // Both files were closed at the end of the block, so the rename and the removal work on a file
    // that this test no longer has open.
    const TRVConstString moved(dir_.file("moved.kdb").c_str());
    FileDBBinaryFile::rename(name(), moved);
    EXPECT_FALSE(FileDBBinaryFile::exists(name()));
    EXPECT_EQ(readFile(dir_.file("moved.kdb")), std::string(100, 'x'));
    FileDBBinaryFile::remove(moved);
    EXPECT_FALSE(FileDBBinaryFile::exists(moved));
    EXPECT_EQ(errorOf([&] { FileDBBinaryFile::remove(moved); }), TRVDB_ERR_DB_DELETE_FAILED);
    // The source is gone by now. A failed rename carries the create error, unlike the failed
    // removal above.
    EXPECT_EQ(errorOf([&] { FileDBBinaryFile::rename(moved, name()); }), TRVDB_ERR_DB_CREATE_FAILED);
}

// A second process holds the file: opening for update here fails at once
// with the lock error as the result; read-only opens share.
TEST_F(BinaryFile, SecondProcessHoldingTheFile)
{
    writeFile(table(), "table");
    const TRVConstString file = name();
    for (const tablecase::LockCase& c : tablecase::LOCK_CASES) {
        trvtest::HoldingChild holder([&] {
            // Held until the child exits.
            new FileDBBinaryFile(file, c.held);
            return true;
        });
        ASSERT_TRUE(holder.ready());
        try {
            FileDBBinaryFile here(file, c.here);
            // Reached only when the open succeeded, so a case that expects a refusal fails here.
            EXPECT_EQ(c.expected, 0);
        } catch (const TRVDBException& e) {
            EXPECT_EQ(e.getError(), c.expected) << int(c.held) << " " << int(c.here);
            // The message names the call that failed, which shows that an update open asks for the
            // exclusive lock and a read-only one for the shared lock.
            EXPECT_STREQ(e.getMessage().c_str(), c.here == UPDATE
                                                     ? "trv_openExclusive() returned error 11"
                                                     : "trv_openSharedRead() returned error 11");
        }
        EXPECT_EQ(holder.release(), 0);
    }
}

TEST(SlotBuffer, CapacityBoundsEveryPutAndPosition)
{
    FileDBBuffer buffer(8);
    buffer.put(uint32_t(0x01020304));
    buffer.put(uint32_t(0xA0B0C0D0));
    // Two words of four bytes fill the capacity of 8, so a single byte more is refused and the
    // position stays at the end.
    EXPECT_EQ(errorOf([&] { buffer.put(uint8_t(1)); }), TRV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(buffer.getPosition(), 8u);
    // Position 8 is reached by putting but cannot be set: a set position must lie before the end
    // of the used bytes.
    EXPECT_EQ(errorOf([&] { buffer.setPosition(8); }), TRV_ERR_INVALID_ARGUMENT);
    buffer.setPosition(4);
    uint32_t value = 0;
    buffer.get(value);
    EXPECT_EQ(value, 0xA0B0C0D0u);
    EXPECT_EQ(buffer.bytes()[4], 0xA0);  // big-endian
    // The get above consumed bytes 4 to 7, so nothing is left to read.
    EXPECT_EQ(errorOf([&] { buffer.get(value); }), TRV_ERR_INVALID_ARGUMENT);
}

TEST(SlotBuffer, GetNeverReadsPastTheUsedBytes)
{
    FileDBBuffer buffer(16);
    buffer.put(uint16_t(0x1234));
    buffer.setPosition(0);
    uint32_t word = 0;
    // Four bytes would fit the capacity of 16, but only two were put; the bound is the used
    // length.
    EXPECT_EQ(errorOf([&] { buffer.get(word); }), TRV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(buffer.getPosition(), 0u);  // unchanged by the failure
    uint16_t half = 0;
    buffer.get(half);
    EXPECT_EQ(half, 0x1234);
    // An empty buffer refuses position 1 although its capacity is 4.
    EXPECT_EQ(errorOf([&] { FileDBBuffer(4).setPosition(1); }), TRV_ERR_INVALID_ARGUMENT);
}

TEST(SlotBuffer, LengthPrefixedStrings)
{
    // Four bytes follow the length word, so 4 just fits and 5 is one too many. 0xFFFFFFFF catches
    // a bound computed in 32 bits: adding the 4 bytes of the length word would wrap to 3 and seem
    // to fit.
    struct Case {
        uint32_t lengthWord;
        int expected;
    } cases[] = {{0, 0}, {4, 0}, {5, TRV_ERR_INVALID_ARGUMENT}, {0xFFFFFFFF, TRV_ERR_INVALID_ARGUMENT}};
    for (const Case& c : cases) {
        FileDBBuffer buffer(8);
        buffer.put(c.lengthWord);
        buffer.put(reinterpret_cast<const unsigned char*>("abcd"), 4);
        buffer.setPosition(0);
        TRVBuffer value;
        EXPECT_EQ(errorOf([&] { buffer.get(value); }), c.expected) << c.lengthWord;
        // After a refusal the position must be back before the length word, although that word had
        // to be read to find the error.
        if (c.expected == 0)
            EXPECT_EQ(value.getLength(), c.lengthWord);
        else
            EXPECT_EQ(buffer.getPosition(), 0u);
    }
    FileDBBuffer small(7);
    // The string needs 4 + 4 = 8 bytes and the buffer has 7. The length word alone would fit, so
    // the zero length checked next shows that nothing was stored in part.
    EXPECT_EQ(errorOf([&] { small.put(TRVBuffer(4, reinterpret_cast<const unsigned char*>("abcd"))); }),
              TRV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(small.getDataLength(), 0u);
}

TEST(SlotBuffer, ReadTakesWholeSlotsAndResetZeroes)
{
    trvtest::ScratchDir dir;
    writeFile(dir.file("slots"), "0123456789");
    FileDBBinaryFile file(TRVConstString(dir.file("slots").c_str()), READONLY);
    FileDBBuffer buffer(6);
    EXPECT_EQ(errorOf([&] { buffer.read(file, 7); }), TRV_ERR_INVALID_ARGUMENT);
    // Getting the file's first six bytes shows that the refused read of 7 did not move the file
    // position.
    buffer.read(file, 6);
    EXPECT_EQ(buffer.getDataLength(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.bytes()), 6), "012345");
    buffer.reset();
    EXPECT_EQ(buffer.getDataLength(), 0u);
    // The old bytes themselves must be overwritten with zeros; resetting just the length would
    // leave "012345" readable here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.bytes()), 6), std::string(6, '\0'));
}

}  // namespace
