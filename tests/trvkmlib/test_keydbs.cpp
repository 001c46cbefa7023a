// Key database life cycle and stash file over the file store double.
#include "kmtest.h"
#include "scratchdir.h"
#include "trvkmstash.h"

#include <sys/mount.h>

using namespace kmtest;

namespace {

// Runs each test in a scratch directory against the file store double. The create and open helpers
// close whatever they opened, so a test that uses them compares return codes and leaves no handle
// behind.
class KeyDatabases : public ::testing::Test {
protected:
    void SetUp() override
    {
        useFakeStore();
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
    }

    std::string file(const std::string& name) const { return dir.file(name); }

    // Makes a database and closes it at once, so that a later open starts from the files. A
    // refused create must leave the handle at 0.
    int create(const std::string& name, const std::string& pw, long expiry = 0)
    {
        TRVKM_DB_HANDLE handle = 0;
        const int rc = TRVKM_CreateNewKeyDb(file(name).c_str(), pw.c_str(), expiry, &handle);
        if (rc == 0)
            EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        else
            EXPECT_EQ(handle, 0u);
        return rc;
    }

    int open(const std::string& name, const std::string& pw, std::string* heldPassword = nullptr)
    {
        // Starts at 77, so a refused open has to write the 0 that is checked below.
        TRVKM_DB_HANDLE handle = 77;
        const int rc = TRVKM_OpenKeyDb(file(name).c_str(), pw.c_str(), &handle);
        if (rc != 0) {
            EXPECT_EQ(handle, 0u);
            return rc;
        }
        // The password belongs to the open entry, so it is read before the close.
        if (heldPassword != nullptr)
            *heldPassword = kmtest::heldPassword(handle);
        EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        return rc;
    }

    Bytes stashOf(const std::string& name) { return fixture::readBytes(file(name)); }

    trvtest::ScratchDir dir;
};

TEST(KeyDatabaseNames, DerivedNames)
{
    const std::string dir = "/tmp/x";
    const std::string long261(261, 'k');
    // One name, the suffix wanted, the name that must come out and the return code. A refused name
    // expects an empty result.
    struct Case {
        std::string name;
        const char* suffix;
        std::string expected;
        int rc;
    } cases[] = {
        {"keys.kdb", ".rdb", "keys.rdb", 0},
        {"keys", ".rdb", "keys.rdb", 0},
        {"keys.rdb", ".rdb", "keys.rdb.rdb", 0},
        {"keys.kdb", ".sth", "keys.sth", 0},
        {"keys.db", ".crl", "keys.crl", 0},
        {".kdb", ".rdb", "", 106},
        {dir + "/.kdb", ".rdb", "", 106},
        {"", ".rdb", "", 106},
        {dir + "/a.b/", ".rdb", "", 106},
        {dir + "/a.b/keys", ".rdb", dir + "/a.b/keys.rdb", 0},
        {"/home/u/.config/keys", ".sth", "/home/u/.config/keys.sth", 0},
        {"./keys", ".rdb", "./keys.rdb", 0},
        {std::string(256, 'k'), ".rdb", std::string(256, 'k') + ".rdb", 0},
        {std::string(257, 'k'), ".rdb", "", 106},
        {long261, ".rdb", "", 106},
    };
    // A final .kdb or .db is replaced, while .rdb or no extension gets the suffix appended. A dot
    // in a directory name is no extension, and a name with nothing before its extension is
    // refused. The longest result is 260 characters: 256 plus the four of .rdb pass, 257 plus four
    // do not.
    for (const Case& c : cases) {
        // The buffer starts with junk so that a refusal must be seen to empty it.
        char out[TRVKM_MAX_FILENAME + 1] = "junk";
        EXPECT_EQ(KMUTL_GetDerivedFileName(out, c.name.c_str(), c.suffix), c.rc) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
    char out[TRVKM_MAX_FILENAME + 1];
    EXPECT_EQ(TRVKM_GetReqDbFileName("k.kdb", out), 0);
    EXPECT_STREQ(out, "k.rdb");
    EXPECT_EQ(TRVKM_GetCrlDbFileName("k.kdb", out), 0);
    EXPECT_STREQ(out, "k.crl");
    EXPECT_EQ(TRVKM_GetKeyDbPwdStashFileName("k", out), 0);
    EXPECT_STREQ(out, "k.sth");
    EXPECT_EQ(TRVKM_GetReqDbFileName(nullptr, out), 106);
    // The path is already absolute and has 262 characters with its slash, too long for the buffer.
    EXPECT_EQ(KMCMS_GetFullPathName(out, ("/" + long261).c_str()), 106);
}

TEST_F(KeyDatabases, CreateOpenCloseAndTheirRefusals)
{
    TRVKM_DB_HANDLE handle = 0;
    const std::string kdb = file("keys.kdb");
    ASSERT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), "pw", 0, &handle), 0);
    EXPECT_NE(handle, 0u);
    // One create makes three files, the key, request and CRL databases, each readable and writable
    // by the owner alone.
    for (const char* name : {"keys.kdb", "keys.rdb", "keys.crl"})
        EXPECT_EQ(modeOf(file(name)), 0600u) << name;
    TRVKM_DB_HANDLE again = 0;
    EXPECT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), "pw", 0, &again), TRVKM_ERR_DATABASE_ALREADY_EXISTS);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    EXPECT_EQ(KMCMS_InsertDefaultTrustCACertificates(handle), TRVKM_ERR_INVALID_DB_HANDLE);

    EXPECT_EQ(open("keys.kdb", "pw"), 0);
    // The two wrong passwords differ in length. The one of 3 characters is reported as invalid.
    // The one of 9 is over the 8 at which cut forms are tried as well, and then the failure is
    // reported as corruption.
    EXPECT_EQ(open("keys.kdb", "bad"), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    EXPECT_EQ(open("keys.kdb", "wrong pw!"), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    EXPECT_EQ(open("none.kdb", "pw"), TRVKM_ERR_KEYDB_NOT_EXIST);
    // With a password this long a missing database is also reported as corruption, not as missing,
    // so callers cannot rely on the code to tell the two apart.
    EXPECT_EQ(open("none.kdb", "ninechars"), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    TRVKM_DB_HANDLE req = 0;
    // The request database made by the create opens under the same password.
    EXPECT_EQ(TRVKM_OpenReqKeyDb(file("keys.rdb").c_str(), "pw", &req), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(req), 0);
    EXPECT_EQ(TRVKM_OpenKeyDb(nullptr, "pw", &req), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), nullptr, 0, &req), TRVKM_ERR_NULL_PARAMETER);
}

TEST_F(KeyDatabases, ExpiryTimes)
{
    // Ten seconds ago, so the database has expired by the time it is opened. The create itself
    // accepts a time in the past.
    const long past = long(std::time(nullptr)) - 10;
    ASSERT_EQ(create("old.kdb", "pw", past), 0);
    EXPECT_EQ(open("old.kdb", "pw"), TRVKM_ERR_PASSWORD_EXPIRATION_TIME);
    long expiry = 0;
    // The expiry can still be read after it has passed, though the open is refused.
    EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(file("old.kdb").c_str(), "pw", &expiry), 0);
    EXPECT_EQ(expiry, past);
    // The same short wrong password that an open calls invalid is reported as corruption by this
    // query.
    EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(file("old.kdb").c_str(), "bad", &expiry),
              TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    // An expiry of 0 means the password does not expire.
    ASSERT_EQ(create("never.kdb", "pw", 0), 0);
    EXPECT_EQ(open("never.kdb", "pw"), 0);
    // The largest signed 32-bit value is still accepted.
    ASSERT_EQ(create("later.kdb", "pw", 0x7FFFFFFF), 0);
    EXPECT_EQ(open("later.kdb", "pw"), 0);
    // One above the signed 32-bit range, one below it, and a value whose low 32 bits are all 0.
    // Cut to 32 bits, the last would turn into 0, which is no expiry at all.
    for (long outOfRange : {0x80000000L, -0x80000001L, 1L << 40}) {
        EXPECT_EQ(create("range.kdb", "pw", outOfRange), TRVKM_ERR_PARAMETER) << outOfRange;
        // The refusal comes before any file is made.
        EXPECT_FALSE(TRVKM_IsFilePresent(file("range.kdb").c_str()));
    }
}

TEST_F(KeyDatabases, FailedCreateRemovesWhatItMadeOnly)
{
    // This expiry makes the double fail the create. The files already made must be gone
    // afterwards, or a second try would be refused as already existing.
    EXPECT_EQ(create("fail.kdb", "pw", FakeStoreManager::FAILING_EXPIRY), TRVKM_ERR_DATABASE_WRITE);
    for (const char* name : {"fail.kdb", "fail.rdb", "fail.crl"})
        EXPECT_FALSE(TRVKM_IsFilePresent(file(name).c_str())) << name;
    // Another's CRL file alone stops a create and stays as it was.
    std::ofstream(file("theirs.crl")) << "theirs";
    EXPECT_EQ(create("theirs.kdb", "pw"), TRVKM_ERR_DATABASE_ALREADY_EXISTS);
    EXPECT_EQ(fixture::readText(file("theirs.crl")), "theirs");
    EXPECT_FALSE(TRVKM_IsFilePresent(file("theirs.kdb").c_str()));
}

TEST_F(KeyDatabases, PasswordsStoredCutTo8Or32Characters)
{
    // Made here under the cut forms a database may be sealed with.
    const std::string twelve = "abcdefghijkl";
    const std::string forty(40, 'p');
    ASSERT_EQ(create("eight.kdb", twelve.substr(0, 8)), 0);
    ASSERT_EQ(create("thirtytwo.kdb", forty.substr(0, 32)), 0);
    std::string held;
    // Tried whole, then cut to 8: two failed connects and the open.
    int before = FakeStoreManager::connects();
    EXPECT_EQ(open("eight.kdb", twelve, &held), 0);
    EXPECT_EQ(held, twelve.substr(0, 8));
    // The connect counter runs on through the whole process, so only the difference from the value
    // saved before the open means anything.
    EXPECT_EQ(FakeStoreManager::connects() - before, 3);
    // Whole, 8, then 32 that connects: two failed tries first.
    before = FakeStoreManager::connects();
    EXPECT_EQ(open("thirtytwo.kdb", forty, &held), 0);
    EXPECT_EQ(held, forty.substr(0, 32));
    // One connect more than for the 8-character database, because the cut to 8 fails here before
    // the cut to 32 is tried.
    EXPECT_EQ(FakeStoreManager::connects() - before, 4);
    // Twenty characters are neither the 32 the database was sealed with nor long enough to be cut
    // to them, so no form fits.
    EXPECT_EQ(open("thirtytwo.kdb", forty.substr(0, 20)), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);

    // The copy-and-cut of a create: 128 characters whole, 129 cut to 128.
    for (size_t length : {size_t(128), size_t(129)}) {
        // Each length gets its own letter: 128 % 26 is 24, giving y, and 129 % 26 is 25, giving z.
        const std::string pw(length, char('a' + length % 26));
        const std::string name = "cut" + std::to_string(length) + ".kdb";
        TRVKM_DB_HANDLE handle = 0;
        ASSERT_EQ(TRVKM_CreateNewKeyDb(file(name).c_str(), pw.c_str(), 0, &handle), 0);
        EXPECT_EQ(kmtest::heldPassword(handle), pw.substr(0, 128));
        EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
        // The open is given the full password again, and the one of 129 characters must be cut to
        // the same 128 as in the create.
        EXPECT_EQ(open(name, pw, &held), 0);
        EXPECT_EQ(held, pw.substr(0, 128));
    }
}

TEST_F(KeyDatabases, RemoveDeletesWhatIsThereAndReportsWhatStays)
{
    ASSERT_EQ(create("gone.kdb", "pw"), 0);
    // A file that is already missing must not make the removal fail.
    ASSERT_EQ(std::remove(file("gone.rdb").c_str()), 0);
    std::ofstream(file("gone.sth")) << "stash";
    EXPECT_EQ(TRVKM_RemoveKeyDb(file("gone.kdb").c_str()), 0);
    for (const char* name : {"gone.kdb", "gone.crl"})
        EXPECT_FALSE(TRVKM_IsFilePresent(file(name).c_str())) << name;
    // The stash file is not part of what is removed.
    EXPECT_TRUE(TRVKM_IsFilePresent(file("gone.sth").c_str()));

    ASSERT_EQ(create("stays.kdb", "pw"), 0);
    ASSERT_EQ(std::remove(file("stays.crl").c_str()), 0);
    // A directory takes the place of the CRL file, and the file inside keeps it from being
    // deleted, as an empty directory could be. The removal must report this and still delete the
    // other two.
    ASSERT_EQ(mkdir(file("stays.crl").c_str(), 0700), 0);
    std::ofstream(file("stays.crl/inside")) << "x";
    EXPECT_EQ(TRVKM_RemoveKeyDb(file("stays.kdb").c_str()), TRVKM_ERR_FILE_REMOVE);
    EXPECT_FALSE(TRVKM_IsFilePresent(file("stays.kdb").c_str()));
    EXPECT_FALSE(TRVKM_IsFilePresent(file("stays.rdb").c_str()));
    EXPECT_EQ(TRVKM_RemoveKeyDb(nullptr), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_IsFilePresent(nullptr), 0);
}

// The unmasked stash: the password, its NUL, then byte i = i.
Bytes unmasked(const std::string& password)
{
    // For the password pw the result is p, w, 0, 3, 4 and so on up to 128. The password may have
    // 128 characters at most, so that its NUL still fits in the 129 bytes.
    Bytes expected(TRVKM_STASH_SIZE);
    for (unsigned int i = 0; i < TRVKM_STASH_SIZE; ++i)
        expected[i] = static_cast<unsigned char>(i);
    std::copy(password.begin(), password.end(), expected.begin());
    expected[password.size()] = 0;
    return expected;
}

Bytes unmask(Bytes bytes)
{
    // XOR with the same mask undoes itself. The bytes are taken by value, so the caller's copy
    // stays masked.
    for (unsigned char& byte : bytes)
        byte ^= TRVKM_STASH_MASK;
    return bytes;
}

TEST_F(KeyDatabases, StashWritesAndRecovers)
{
    ASSERT_EQ(create("keys.kdb", "pw"), 0);
    const std::string kdb = file("keys.kdb");
    ASSERT_EQ(TRVKM_StashKeyDbPwd(kdb.c_str(), "pw"), 0);
    const Bytes stash = stashOf("keys.sth");
    EXPECT_EQ(unmask(stash), unmasked("pw"));
    EXPECT_EQ(std::search(stash.begin(), stash.end(), std::begin("pw"), std::end("pw") - 1), stash.end());
    EXPECT_EQ(modeOf(file("keys.sth")), 0600u);
    char* recovered = nullptr;
    ASSERT_EQ(TRVKM_RecoverKeyDbPwd(kdb.c_str(), &recovered), 0);
    EXPECT_STREQ(recovered, "pw");
    // The recovered password is the caller's to free.
    TRVKM_Free(recovered);

    const std::string long128(128, 'L');
    ASSERT_EQ(create("long.kdb", long128), 0);
    ASSERT_EQ(TRVKM_StashKeyDbPwd(file("long.kdb").c_str(), long128.c_str()), 0);
    const Bytes full = unmask(stashOf("long.sth"));
    EXPECT_EQ(full, unmasked(long128));
    // At 128 characters the password leaves room for nothing but its NUL, in the last byte, with
    // no filler after it.
    EXPECT_EQ(full.back(), 0);

    const std::string twelve = "abcdefghijkl";
    ASSERT_EQ(create("eight.kdb", "abcdefgh"), 0);
    ASSERT_EQ(TRVKM_StashKeyDbPwd(file("eight.kdb").c_str(), twelve.c_str()), 0);
    // The stash holds the 8-character form that opens the database, not the twelve characters that
    // were given.
    EXPECT_EQ(unmask(stashOf("eight.sth")), unmasked("abcdefgh"));

    ASSERT_EQ(create("noext", "pw"), 0);
    ASSERT_EQ(TRVKM_StashKeyDbPwd(file("noext").c_str(), "pw"), 0);
    EXPECT_TRUE(TRVKM_IsFilePresent(file("noext.sth").c_str()));
}

TEST_F(KeyDatabases, StashRefusals)
{
    ASSERT_EQ(create("keys.kdb", "pw"), 0);
    const std::string kdb = file("keys.kdb");
    EXPECT_EQ(TRVKM_StashKeyDbPwd(kdb.c_str(), "bad"), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    EXPECT_EQ(TRVKM_StashKeyDbPwd(kdb.c_str(), "wrong pw!"), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    // The password is checked before anything is written, so a refusal leaves no stash file.
    EXPECT_FALSE(TRVKM_IsFilePresent(file("keys.sth").c_str()));
    EXPECT_EQ(TRVKM_StashKeyDbPwd(file("none.kdb").c_str(), "pw"), TRVKM_ERR_KEYDB_NOT_EXIST);
    EXPECT_EQ(TRVKM_StashKeyDbPwd(nullptr, "pw"), TRVKM_ERR_NULL_PARAMETER);

    // An address that is not null and must not be used, so that the null written on failure can be
    // seen.
    char* recovered = reinterpret_cast<char*>(1);
    EXPECT_EQ(TRVKM_RecoverKeyDbPwd(kdb.c_str(), &recovered), TRVKM_ERR_PWDFILE_NOT_EXIST);
    EXPECT_EQ(recovered, nullptr);
    EXPECT_EQ(TRVKM_RecoverKeyDbPwd(file("none.kdb").c_str(), &recovered), TRVKM_ERR_KEYDB_NOT_EXIST);
    // Each of these bytes unmasks to NUL, so a terminator is present, but the file has 100 bytes
    // where a stash has 129.
    std::ofstream(file("keys.sth"), std::ios::binary) << std::string(100, char(TRVKM_STASH_MASK));
    EXPECT_EQ(TRVKM_RecoverKeyDbPwd(kdb.c_str(), &recovered), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    // 129 bytes with no NUL once unmasked.
    std::ofstream(file("keys.sth"), std::ios::binary | std::ios::trunc) << std::string(129, 'a');
    EXPECT_EQ(TRVKM_RecoverKeyDbPwd(kdb.c_str(), &recovered), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    EXPECT_EQ(recovered, nullptr);
}

TEST_F(KeyDatabases, FullFileSystemKeepsThePreviousStash)
{
    const std::string mountPoint = file("small");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
    // Mounting needs privileges that a test run may lack, so the test is skipped where it is
    // refused.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    // Unmounts on every way out, a failed assertion included, and before the fixture's scratch
    // directory goes, since locals are destroyed first. The detach works even if something in the
    // mount is still in use.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    ASSERT_EQ(create("small/keys.kdb", "pw"), 0);
    ASSERT_EQ(TRVKM_StashKeyDbPwd(file("small/keys.kdb").c_str(), "pw"), 0);
    const Bytes before = stashOf("small/keys.sth");
    {
        std::ofstream filler(file("small/filler"), std::ios::binary);
        const std::string block(4096, 'f');
        // Writes blocks of 4096 bytes until one fails; 64k holds 16 at most. The filler file
        // stays, so the file system is still full after the stream is closed.
        while (filler.write(block.data(), block.size()))
            ;
    }
    EXPECT_NE(TRVKM_StashKeyDbPwd(file("small/keys.kdb").c_str(), "pw"), 0);
    // The old stash must be the same byte for byte. Writing the new one straight over it would
    // have emptied it before the lack of space was noticed.
    EXPECT_EQ(stashOf("small/keys.sth"), before);
    char* recovered = nullptr;
    ASSERT_EQ(TRVKM_RecoverKeyDbPwd(file("small/keys.kdb").c_str(), &recovered), 0);
    EXPECT_STREQ(recovered, "pw");
    TRVKM_Free(recovered);
}

}  // namespace
