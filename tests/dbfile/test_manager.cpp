// The manager's database-wide password change when the disk refuses it
// part-way: it is one transaction, so every table keeps the old password,
// in the process and on disk.  A disk failure is stood in for by the
// write-step hook, at each write of the change to the log in turn.
#include "filedbiterator.h"
#include "filedbmanager.h"
#include "filedbwritestep.h"
#include "tablecase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int s_writes = 0;
int s_failAt = 0;

// The zeroes that grow the log count as one write, that of the first page.
void failNth(const FileDBWriteStep::Step& step)
{
    const std::string file = step.file;
    const bool toLog = file.size() > 4 && file.compare(file.size() - 4, 4, ".wal") == 0;
    const bool moreZeroes = step.offset > 0 && std::all_of(step.bytes, step.bytes + step.length,
                                                           [](unsigned char byte) { return byte == 0; });
    if (toLog && std::string(step.name) == "write" && !moreZeroes && ++s_writes == s_failAt)
        throw TRVDBException("tests/dbfile/test_manager", __LINE__, TRVDB_ERR_DB_WRITE_FAILED, "");
}

struct HookGuard {
    ~HookGuard() { FileDBWriteStep::setHook(nullptr); }
};

TRVDBConnectInfo::FILE database(const std::string& base, const std::string& password, TRVDBConnectInfo::ConnectType type)
{
    return TRVDBConnectInfo::FILE(TRVConstString(base.c_str()),
                                  r_buffer_t(reinterpret_cast<const unsigned char*>(password.data()), password.size()),
                                  type, TRVDBConnectInfo::ACCESSMODE_UPDATE, nullptr, TRVConstString(".kdb"),
                                  TRVConstString(".rdb"), TRVConstString(".crl"));
}

class ManagerPassword : public tablecase::TableTest {};

TEST_F(ManagerPassword, AllTablesOrNone)
{
    const std::string base = dir_.file("store");
    const std::string oldPassword = "old password", newPassword = "new password";
    const r_buffer_t oldView(reinterpret_cast<const unsigned char*>(oldPassword.data()), oldPassword.size());
    const r_buffer_t newView(reinterpret_cast<const unsigned char*>(newPassword.data()), newPassword.size());
    FileDBManager(database(base, oldPassword, TRVDBConnectInfo::CONNECTTYPE_CREATE));
    // Each write of the change to the log fails in turn (the zeroed extent
    // the log grows by, then its frames with the commit), until a change
    // meets no failure and takes every table to the new password.
    for (s_failAt = 1;; ++s_failAt) {
        int error = 0;
        {
            FileDBManager manager(database(base, oldPassword, TRVDBConnectInfo::CONNECTTYPE_OPEN));
            HookGuard guard;
            s_writes = 0;
            FileDBWriteStep::setHook(failNth);
            error = tablecase::errorOf([&] { manager.setDBPassword(oldView, newView, 0); });
            FileDBWriteStep::setHook(nullptr);
            if (error == 0)
                break;
            EXPECT_EQ(error, TRVDB_ERR_DB_WRITE_FAILED) << "write " << s_failAt;
            // Still the old password for every table and for the manager.
            std::unique_ptr<TRVDBManager> copy(manager.duplicate());
            EXPECT_TRUE(copy->isKeyEnabled() && copy->isKeyPairEnabled() && copy->isCRLEnabled());
            EXPECT_EQ(manager.getDBPasswordExpirationTime(), 0);
        }
        for (const char* extension : {".kdb", ".rdb", ".crl"})
            EXPECT_EQ(tablecase::check(base + extension, oldPassword), 0) << extension << " write " << s_failAt;
        ASSERT_LT(s_failAt, 20);
    }
    EXPECT_GT(s_failAt, 1);
    for (const char* extension : {".kdb", ".rdb", ".crl"})
        EXPECT_EQ(tablecase::check(base + extension, newPassword), 0) << extension;
}

TEST(FileDBIterator, FilePosition)
{
    FileDBIterator walk(TRVConstString("FileDBKeyStorage"));
    EXPECT_EQ(walk.getFilePosition(5000, 0), 0u);
    EXPECT_EQ(walk.getFilePosition(5000, 2), 80u);
    walk.advance();
    EXPECT_EQ(walk.getFilePosition(6000, 2), 6080u);
    walk.advance();
    EXPECT_EQ(walk.getFilePosition(6000, 2), 0u);
    EXPECT_EQ(walk.getFilePosition(7000, 2), 0u);
    EXPECT_TRUE(walk.isKindOf("FileDBIterator"));
    EXPECT_FALSE(walk.isKindOf("TRVDBIterator"));
}

}  // namespace
