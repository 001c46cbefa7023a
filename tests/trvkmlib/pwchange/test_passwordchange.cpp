// Password change over the file store: every private key follows the new
// password, a failure leaves the old one whole, and a change killed at any
// write step leaves the database under exactly one of the two passwords
// with every key under it.  The keys are openssl's (key.p8, wrapped by
// openssl pkcs8 into md5des.epki).
//
// TRV_PWCHANGE_KILLS sets how many kill points the kill test spreads over
// the change (scripts/dbfile-crash.sh runs 100).
#include "filedbwritestep.h"
#include "keydbcase.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace keydbcase;

namespace {

class PasswordChange : public KeyDbCase {};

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
    // A handle opened before the change wraps new keys under the new password.
    EXPECT_EQ(heldPassword(held), kNew);
    EXPECT_EQ(TRVKM_CloseKeyDb(held), 0);
    // Run again, the old password opens nothing: the change is refused and
    // the database stays as it is.
    EXPECT_EQ(TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 0),
              TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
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

// The child's side of a trial: the step to die at, the steps seen and the
// one at which the change began to commit.
unsigned int s_killAt = 0;
unsigned int s_steps = 0;
unsigned int s_commitAt = 0;

void killAtStep(const FileDBWriteStep::Step& step)
{
    ++s_steps;
    if (s_commitAt == 0 && std::string(step.name) == "commit")
        s_commitAt = s_steps;
    if (s_steps == s_killAt)
        kill(getpid(), SIGKILL);
}

struct Trial {
    bool killed = false;
    unsigned int steps = 0;     // of a change that ran to its end
    unsigned int commitAt = 0;  // its commit's step
};

// Runs the change in a child killed at the step (0: never).
Trial changeInChild(const std::string& name, unsigned int killAt)
{
    Trial trial;
    int channel[2];
    if (pipe(channel) != 0)
        return trial;
    const pid_t pid = fork();
    if (pid == 0) {
        s_killAt = killAt;
        s_steps = 0;
        s_commitAt = 0;
        FileDBWriteStep::setHook(killAtStep);
        const int rc = TRVKM_ChangeKeyDbPwd(name.c_str(), oldPassword().c_str(), kNew, 0);
        FileDBWriteStep::setHook(nullptr);
        const unsigned int report[2] = {s_steps, s_commitAt};
        const bool sent = write(channel[1], report, sizeof report) == ssize_t(sizeof report);
        _exit(rc == 0 && sent ? 0 : 1);
    }
    close(channel[1]);
    unsigned int report[2] = {0, 0};
    const bool got = pid > 0 && read(channel[0], report, sizeof report) == ssize_t(sizeof report);
    close(channel[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return trial;
    trial.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got) {
        trial.steps = report[0];
        trial.commitAt = report[1];
    }
    return trial;
}

// Killed anywhere, without the change being run again, the database opens
// with exactly one of the two passwords and every private key of its keys
// and requests unwraps under that one.
TEST_F(PasswordChange, KilledAnywhereLeavesOnePasswordWithEveryKeyUnderIt)
{
    const unsigned int keys = 50, requests = 5;
    make(std::vector<const char*>(keys, nullptr), requests);
    const std::string pristine = dir.file("pristine");
    std::filesystem::create_directory(pristine);
    const char* const files[] = {"keys.kdb", "keys.rdb", "keys.crl", "keys.kdb.wal"};
    for (const char* file : files)
        std::filesystem::copy_file(dir.file(file), pristine + "/" + file);
    auto restore = [&] {
        for (const char* file : files)
            std::filesystem::copy_file(pristine + "/" + file, dir.file(file),
                                       std::filesystem::copy_options::overwrite_existing);
    };
    const Trial dry = changeInChild(name, 0);
    ASSERT_GT(dry.steps, 20u);
    ASSERT_GT(dry.commitAt, 0u);
    // Kill points spread over the whole change, and every step around its
    // commit, where the outcome turns.
    const char* wanted = std::getenv("TRV_PWCHANGE_KILLS");
    const unsigned int spread = wanted != nullptr && *wanted != '\0' ? unsigned(std::atoi(wanted)) : 8;
    std::set<unsigned int> points;
    for (unsigned int i = 0; i < spread; ++i)
        points.insert(1 + i * dry.steps / spread);
    for (unsigned int k = dry.commitAt - 1; k <= dry.commitAt + 3 && k <= dry.steps; ++k)
        points.insert(k);
    unsigned int underOld = 0, underNew = 0;
    for (unsigned int killAt : points) {
        restore();
        ASSERT_TRUE(changeInChild(name, killAt).killed) << "step " << killAt;
        const bool opensOld = openCode(oldPassword()) == 0, opensNew = openCode(kNew) == 0;
        ASSERT_NE(opensOld, opensNew) << "step " << killAt;
        const std::string password = opensOld ? oldPassword() : kNew;
        (opensOld ? underOld : underNew) += 1;
        EXPECT_EQ(unwrapping(password), std::vector<bool>(keys, true)) << "step " << killAt;
        EXPECT_EQ(requestsUnwrapping(password), int(requests)) << "step " << killAt;
    }
    EXPECT_GT(underOld, 0u);
    EXPECT_GT(underNew, 0u);
    std::printf("%zu kills of a change over %u keys and %u requests: %u under the old password, %u under the new\n",
                points.size(), keys, requests, underOld, underNew);
}

}  // namespace
