// The manager's database-wide password change when one table refuses it
// part-way: the tables changed before it go back, so the database keeps
// one password.  A disk failure is stood in for by the write-step hook.
#include "filedbiterator.h"
#include "filedbmanager.h"
#include "filedbwritestep.h"
#include "tablecase.h"

#include <gtest/gtest.h>

namespace {

int s_journals = 0;
int s_failAt = 0;

void failNth(const char* step)
{
    if (std::string(step) == "journal written" && ++s_journals == s_failAt)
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
    {
        FileDBManager manager(database(base, oldPassword, TRVDBConnectInfo::CONNECTTYPE_CREATE));
        HookGuard guard;
        s_journals = 0;
        s_failAt = 3;  // the CRL table, after the key and request tables
        FileDBWriteStep::setHook(failNth);
        EXPECT_EQ(tablecase::errorOf([&] { manager.setDBPassword(oldView, newView, 0); }), TRVDB_ERR_DB_WRITE_FAILED);
        FileDBWriteStep::setHook(nullptr);
        // Still the old password for every table and for the manager.
        std::unique_ptr<TRVDBManager> copy(manager.duplicate());
        EXPECT_TRUE(copy->isKeyEnabled() && copy->isKeyPairEnabled() && copy->isCRLEnabled());
    }
    for (const char* extension : {".kdb", ".rdb", ".crl"})
        EXPECT_EQ(tablecase::check(base + extension, oldPassword), 0) << extension;
    FileDBManager reopened(database(base, oldPassword, TRVDBConnectInfo::CONNECTTYPE_OPEN));
    EXPECT_TRUE(reopened.isKeyEnabled() && reopened.isKeyPairEnabled() && reopened.isCRLEnabled());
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
