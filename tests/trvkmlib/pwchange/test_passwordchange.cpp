// Password change over the file store: every private key follows the new
// password, a failure leaves the old one whole, and a change killed at any
// write step finishes when it is run again.  The keys are openssl's
// (key.p8, wrapped by openssl pkcs8 into md5des.epki).
#include "encryptedprivatekeyinfo.h"
#include "filedbmanager.h"
#include "filedbwritestep.h"
#include "kmtest.h"
#include "privatekeyinfo.h"
#include "scratchdir.h"
#include "storeinprocess.h"
#include "trvasnkeyrecord.h"
#include "trvdbutility.h"
#include "trvkmguard.h"
#include "x509_certificate.h"

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace kmtest;

namespace {

const char* const kNew = "the new password";

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

std::string oldPassword()
{
    return fixture::readText(fixture::path("trvkmlib/password.txt"));
}

// A certificate record with openssl's wrapped key, or with key.p8 wrapped
// here under another password.  The fixture certificate is made unique
// (serial number, last signature byte) to the store's indexes.
std::unique_ptr<TRVASNKeyRecord> keyRecord(unsigned int number, const char* foreignPassword)
{
    Bytes certificate = data("cert.der");
    certificate.back() ^= static_cast<unsigned char>(number + 1);
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
    auto& value = record->entry.certificateWithPrivateKey.value();
    decode(certificate, value.certificate);
    EXPECT_EQ(value.certificate.tbsCertificate.serialNumber.set_value(long(number) + 1), 0);
    if (foreignPassword == nullptr) {
        decode(data("md5des.epki"), value.privateKeyInfo);
    } else {
        PrivateKeyInfo clear;
        decode(data("key.p8"), clear);
        KMCMS_GetEncryptedPrivateKeyInfo(clear, TRVKRYUtility::getPasswordAsBuffer(foreignPassword),
                                         value.privateKeyInfo);
    }
    TRVDBUtility::recordIDToASN(1, record->recordID);
    KMCMS_ConvertToTRVASNLabelString(("key " + std::to_string(number)).c_str(), record->label);
    EXPECT_EQ(record->flags.set_value(0), 0);
    return record;
}

class PasswordChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        useStoreInProcess();
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        name = dir.file("keys.kdb");
    }

    // A new database with one key per entry: null for openssl's key under
    // the old password, else the password the key is wrapped under.
    void make(const std::vector<const char*>& keys)
    {
        TRVKM_DB_HANDLE handle = 0;
        ASSERT_EQ(TRVKM_CreateNewKeyDb(name.c_str(), oldPassword().c_str(), 0, &handle), 0);
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        ASSERT_EQ(KMCMS_Guarded([&] {
                      std::unique_ptr<TRVDBManager> manager(
                          KMCMS_ConnectKeyDb(name.c_str(), oldPassword().c_str(), 0));
                      for (size_t i = 0; i < keys.size(); ++i)
                          manager->insertKey(*keyRecord(unsigned(i), keys[i]));
                      return 0;
                  }),
                  0);
    }

    // The keys, in table order, that unwrap under the password to openssl's
    // key; -1 when the database does not open with it.
    std::vector<bool> unwrapping(const std::string& password)
    {
        std::vector<bool> result;
        const int rc = KMCMS_Guarded([&] {
            std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), password.c_str(), 0));
            std::unique_ptr<TRVDBIterator> iterator(manager->getKeyIterator());
            const TRVBuffer bytes = TRVKRYUtility::getPasswordAsBuffer(password.c_str());
            while (std::unique_ptr<TRVASNKeyRecord> record {manager->getKeyNextRecord(*iterator)}) {
                result.push_back(KMCMS_Guarded([&] {
                                     PrivateKeyInfo clear;
                                     KMCMS_GetPrivateKeyInfo(*record->getEncryptedPrivateKeyInfo(), bytes, clear);
                                     return derOf(clear) == data("key.p8") ? 0 : 1;
                                 }) == 0);
            }
            return 0;
        });
        EXPECT_EQ(rc, 0) << password;
        return result;
    }

    int openCode(const std::string& password)
    {
        TRVKM_DB_HANDLE handle = 0;
        const int rc = KMCMS_OpenKeyDb(name.c_str(), password.c_str(), &handle);
        if (rc == 0) {
            EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        }
        return rc;
    }

    trvtest::ScratchDir dir;
    std::string name;
};

TEST_F(PasswordChange, EveryKeyFollowsTheNewPassword)
{
    make({nullptr, nullptr, nullptr});
    TRVKM_DB_HANDLE held = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &held), 0);
    ASSERT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 2000000000L), 0);
    EXPECT_EQ(openCode(oldPassword()), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    EXPECT_EQ(openCode(kNew), 0);
    EXPECT_EQ(unwrapping(kNew), std::vector<bool>(3, true));
    long expiry = 0;
    EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(name.c_str(), kNew, &expiry), 0);
    EXPECT_EQ(expiry, 2000000000L);
    {
        // A handle opened before the change wraps new keys under the new password.
        KMCMSDBEntryHold hold(held);
        EXPECT_STREQ(DBList_getKeyDbPwd(hold.entry()), kNew);
    }
    EXPECT_EQ(TRVKM_CloseKeyDb(held), 0);
    // Run again, the change finds nothing left to do.
    EXPECT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 0), 0);
    EXPECT_EQ(unwrapping(kNew), std::vector<bool>(3, true));
}

TEST_F(PasswordChange, RefusalsLeaveTheDatabaseAsItWas)
{
    make({nullptr, "a foreign password", nullptr});
    EXPECT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), oldPassword().c_str(), 0),
              TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    EXPECT_EQ(TRVKM_ChangeKeyDbPwd(nullptr, "a", "b", 0), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_ChangeKeyDbPwd(dir.file("none.kdb").c_str(), "a", "b", 0), TRVKM_ERR_KEYDB_NOT_EXIST);
    EXPECT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), "wrong", kNew, 0), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);

    // A key under another password fails the change, which puts back
    // exactly the keys it had re-encrypted (none when the first fails).
    const char* const foreign = "a foreign password";
    const std::vector<std::vector<const char*>> databases = {{nullptr, foreign, nullptr},
                                                             {foreign, nullptr, nullptr}};
    for (const std::vector<const char*>& keys : databases) {
        ASSERT_EQ(TRVKM_RemoveKeyDb(name.c_str()), 0);
        make(keys);
        const int rc = TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 0);
        EXPECT_NE(rc, 0);
        EXPECT_NE(rc, TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
        EXPECT_EQ(openCode(oldPassword()), 0);
        EXPECT_EQ(openCode(kNew), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
        std::vector<bool> expected;
        for (const char* key : keys)
            expected.push_back(key == nullptr);
        EXPECT_EQ(unwrapping(oldPassword()), expected);
    }
}

// The child's side of a trial: the step to die at and the steps seen.
unsigned int s_killAt = 0;
unsigned int s_steps = 0;

void killAtStep(const FileDBWriteStep::Step&)
{
    if (++s_steps == s_killAt)
        kill(getpid(), SIGKILL);
}

// Runs the change in a child killed at the step (0: never); answers the
// steps it went through, or -1 when it was killed.
int changeInChild(const std::string& name, unsigned int killAt)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -2;
    const pid_t pid = fork();
    if (pid == 0) {
        s_killAt = killAt;
        s_steps = 0;
        FileDBWriteStep::setHook(killAtStep);
        const int rc = TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 0);
        FileDBWriteStep::setHook(nullptr);
        const bool sent = write(channel[1], &s_steps, sizeof s_steps) == ssize_t(sizeof s_steps);
        _exit(rc == 0 && sent ? 0 : 1);
    }
    close(channel[1]);
    unsigned int steps = 0;
    const bool got = pid > 0 && read(channel[0], &steps, sizeof steps) == ssize_t(sizeof steps);
    close(channel[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -2;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got ? int(steps) : -2;
}

TEST_F(PasswordChange, KilledAtEachStepThenRepeatedLosesNoKey)
{
    make(std::vector<const char*>(20, nullptr));
    const std::string pristine = dir.file("pristine");
    std::filesystem::create_directory(pristine);
    for (const char* file : {"keys.kdb", "keys.rdb", "keys.crl"})
        std::filesystem::copy_file(dir.file(file), pristine + "/" + file);
    auto restore = [&] {
        for (const char* file : {"keys.kdb", "keys.rdb", "keys.crl"})
            std::filesystem::copy_file(pristine + "/" + file, dir.file(file),
                                       std::filesystem::copy_options::overwrite_existing);
    };
    const int steps = changeInChild(name, 0);
    ASSERT_GT(steps, 20);
    // Every step of the file store's password and of the first keys; past
    // them every third, which (a key's write steps not being a multiple of
    // three) still reaches each step of a key's update in some key.
    for (int killAt = 1; killAt <= steps; killAt += killAt < 64 ? 1 : 3) {
        restore();
        ASSERT_EQ(changeInChild(name, unsigned(killAt)), -1) << "step " << killAt;
        ASSERT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 0), 0) << "step " << killAt;
        ASSERT_EQ(unwrapping(kNew), std::vector<bool>(20, true)) << "step " << killAt;
    }
}

}  // namespace
