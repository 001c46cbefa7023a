// A key database between processes: one that holds it keeps every other
// out at once, whatever password they bring, and loses nothing; a log that
// a killed process left beside a database that was then removed never
// reaches the database made again under its name.
#include "childprocess.h"
#include "keydbcase.h"
#include "trvkmrecords.h"

#include <chrono>
#include <filesystem>

using namespace keydbcase;

namespace {

class KeyDbProcesses : public KeyDbCase {
protected:
    int selfSigned(TRVKM_DB_HANDLE handle, const char* label)
    {
        TRVKM_DNItem subject {};
        std::string commonName = std::string("held ") + label;
        char country[] = "US";
        subject.commonName = &commonName[0];
        subject.countryName = country;
        return TRVKM_CreateSelfSignedCert(handle, label, 0, 2, 512, &subject, 30, nullptr, 0);
    }

    // 0 when the label's key is in the database opened with the password.
    int lookUp(const std::string& password, const char* label)
    {
        TRVKM_DB_HANDLE handle = 0;
        int rc = TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &handle);
        if (rc != 0)
            return rc;
        TRVKM_KeyItem* item = nullptr;
        rc = TRVKM_GetKeyItemByLabel(handle, label, &item);
        TRVKM_FreeKeyItem(item);
        TRVKM_CloseKeyDb(handle);
        return rc;
    }

    std::string log() const { return name + ".wal"; }
};

TEST_F(KeyDbProcesses, HolderKeepsOthersOutAtOnceAndLosesNothing)
{
    make({nullptr});
    trvtest::HoldingChild holder([&] {
        TRVKM_DB_HANDLE handle = 0;
        // Held until released: the child ends without closing it.
        return TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle) == 0 &&
               selfSigned(handle, "first") == 0 && selfSigned(handle, "second") == 0;
    });
    ASSERT_TRUE(holder.ready());
    const std::string passwords[] = {oldPassword(), "wrong", "a wrong password of many characters"};
    double slowest = 0;
    for (const std::string& password : passwords) {
        const auto start = std::chrono::steady_clock::now();
        TRVKM_DB_HANDLE handle = 0;
        EXPECT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &handle), TRVKM_ERR_DATABASE_OPEN) << password;
        EXPECT_EQ(handle, 0u);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), password.c_str(), "new", 0), TRVKM_ERR_DATABASE_OPEN)
            << password;
    }
    // Refused without waiting on the holder (which never lets go by itself).
    EXPECT_LT(slowest, 1.0);
    std::printf("refused while held in %.3f ms at most\n", slowest * 1000);
    EXPECT_EQ(holder.release(), 0);
    EXPECT_EQ(lookUp(oldPassword(), "first"), 0);
    EXPECT_EQ(lookUp(oldPassword(), "second"), 0);
    EXPECT_EQ(lookUp(oldPassword(), "key 0"), 0);
}

// The sequence of a killed process's log, a removal and a new database of
// the same name and password: what the log held never comes back, neither
// when the removal took the log with it nor when the log is put back.
TEST_F(KeyDbProcesses, LogOfARemovedDatabaseNeverComesBack)
{
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_CreateNewKeyDb(name.c_str(), oldPassword().c_str(), 2000000000L, &handle), 0);
    ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
    const int status = trvtest::runInChild([&] {
        TRVKM_DB_HANDLE held = 0;
        // Ends without closing: the log keeps the committed key.
        return TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &held) == 0 && selfSigned(held, "gone") == 0
                   ? 0
                   : 1;
    });
    ASSERT_EQ(status, 0);
    ASSERT_GT(std::filesystem::file_size(log()), 0u);
    const std::string left = dir.file("left.wal");
    std::filesystem::copy_file(log(), left);

    EXPECT_EQ(TRVKM_RemoveKeyDb(name.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(log()));
    ASSERT_EQ(TRVKM_CreateNewKeyDb(name.c_str(), oldPassword().c_str(), 0, &handle), 0);
    ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
    EXPECT_EQ(lookUp(oldPassword(), "gone"), TRVKM_ERR_KEY_GET_BY_LABEL);

    // The old log beside the new database: it names other files.
    std::filesystem::copy_file(left, log(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(lookUp(oldPassword(), "gone"), TRVKM_ERR_KEY_GET_BY_LABEL);
    EXPECT_EQ(std::filesystem::file_size(log()), 0u);
    long expiry = -1;
    EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(name.c_str(), oldPassword().c_str(), &expiry), 0);
    EXPECT_EQ(expiry, 0);
}

}  // namespace
