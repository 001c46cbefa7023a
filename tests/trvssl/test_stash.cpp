// Key database passwords from stash files: the stash names, the stash's
// size and terminator, and an environment that reads the stash the
// key-management library wrote, keeping no password once initialised.
#include "pluginloads.h"
#include "recordingtrvmemory.h"
#include "sslenginedouble.h"
#include "sslextra.h"
#include "sslfixtures.h"
#include "sslstash.h"
#include "trvkm.h"
#include "trvkmstash.h"

#include <climits>
#include <filesystem>
#include <fstream>

namespace {

// Turns a null result into "(null)", so that a failure stays distinct from an empty password,
// which gives "". The returned buffer belongs to the caller and goes back through trv_free.
std::string recovered(const std::string& name)
{
    char* password = webdp_recoverstash(name.c_str());
    if (password == nullptr)
        return "(null)";
    std::string text(password);
    trv_free(password, nullptr);
    return text;
}

// The stash bytes of a password: its characters and a NUL, then filler,
// every byte masked.
std::string stash(const std::string& password, size_t size, bool terminated = true)
{
    // For "pw" and 129 bytes this gives p, w, a NUL and 126 fillers, then masks all 129. Callers
    // keep the password no longer than size, as replace would otherwise lengthen the string.
    std::string bytes(size, 'f');
    bytes.replace(0, password.size(), password);
    if (terminated && password.size() < size)
        bytes[password.size()] = '\0';
    // XOR with the same mask undoes itself, so one pass here is what a reader has to reverse.
    for (char& byte : bytes)
        byte = static_cast<char>(byte ^ TRVKM_STASH_MASK);
    return bytes;
}

void write(const std::string& path, const std::string& bytes)
{
    // Some names hold folders, such as srv/a.b/k.sth, which a new scratch folder lacks.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before anything reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The stash file put on disk and the name handed to webdp_recoverstash, which must lead to it.
struct Naming {
    const char* written;
    const char* given;
};

TEST(Stash, NamesOfTheStashFile)
{
    // An extension gives way to .sth, counted from the last dot of the file name alone: a.b.c
    // leads to a.b.sth, and srv/a.b/k just gains the ending. The .kdbx name differs: it is kept
    // whole and .sth is added.
    const Naming cases[] = {
        {"key.sth", "key.kdb"},
        {"key.sth", "key"},
        {"key.sth", "key.sth"},
        {"key.sth", "key."},
        {"a.b.sth", "a.b.c"},
        {"keyring.kdbx.sth", "keyring.kdbx"},
        {"srv/a.b/k.sth", "srv/a.b/k"},
        {"x/.sth", "x/.kdb"},
    };
    for (const Naming& c : cases) {
        trvtest::ScratchDir dir;
        // Each stash holds its own name as the password, so the text recovered tells which file
        // was read. The new folder per case keeps an earlier key.sth from answering.
        write(dir.file(c.written), stash(c.written, 129));
        // A decoy where a name cut at a folder's dot would lead.
        write(dir.file("srv/a.sth"), stash("decoy", 129));
        EXPECT_EQ(recovered(dir.file(c.given)), c.written) << c.given;
    }
    EXPECT_EQ(recovered(""), "(null)");
    // Called directly, since recovered takes a std::string, which cannot stand for a null name.
    EXPECT_EQ(webdp_recoverstash(nullptr), nullptr);
    trvtest::ScratchDir dir;
    EXPECT_EQ(recovered(dir.file("missing.kdb")), "(null)");
}

// A name whose stash name would not fit a path is refused, never cut.
TEST(Stash, PathsLimitedByPathMax)
{
    // PATH_MAX counts the NUL, and ".sth" takes 4 more: with 4096 that leaves 4091 characters.
    // "/nonexistent/" is 13 long, so substr(13) keeps the total at 4091; the next line's extra k
    // makes it one too many.
    const std::string fits(PATH_MAX - 1 - 4, 'k');
    EXPECT_EQ(recovered("/nonexistent/" + fits.substr(13)), "(null)") << "fits, but no such file";
    EXPECT_EQ(recovered(fits + "k"), "(null)");
    EXPECT_EQ(recovered(std::string(3 * PATH_MAX, 'k')), "(null)");
}

struct Size {
    size_t bytes;
    bool terminated;
    const char* password;
    const char* wanted;
};

TEST(Stash, SizeAndTerminator)
{
    static const std::string longest(128, 'p');
    // 129 bytes, 128 characters and a NUL, is the least accepted, and more is allowed. Of the two
    // empty passwords the unterminated one is all filler with no NUL and fails, while the
    // terminated one is a valid empty password. The 128-character one fills the stash exactly.
    const Size cases[] = {
        {128, true, "pw", "(null)"}, {129, true, "pw", "pw"}, {200, true, "pw", "pw"},
        {129, false, "", "(null)"},  {129, true, "", ""},     {129, true, longest.c_str(), longest.c_str()},
    };
    for (const Size& c : cases) {
        trvtest::ScratchDir dir;
        write(dir.file("key.sth"), stash(c.password, c.bytes, c.terminated));
        EXPECT_EQ(recovered(dir.file("key.kdb")), c.wanted) << c.bytes << " bytes";
    }
}

// The stash the key-management library writes, read by name of the key
// database, of its base name or of the stash itself.
class WrittenStash : public ::testing::Test {
protected:
    // Makes a real database and closes it before its password is stashed. The skip returns from
    // SetUp, and GoogleTest then leaves out the test body.
    void SetUp() override
    {
        if (!trvtest::fileStoreLoads())
            GTEST_SKIP() << "needs the file store plug-in";
        ASSERT_EQ(TRVKM_Init(), 0);
        kdb = dir.file("key.kdb");
        TRVKM_DB_HANDLE handle = 0;
        ASSERT_EQ(TRVKM_CreateNewKeyDb(kdb.c_str(), password, 0, &handle), 0);
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        ASSERT_EQ(TRVKM_StashKeyDbPwd(kdb.c_str(), password), 0);
    }

    trvtest::ScratchDir dir;
    std::string kdb;
    const char* password = "st4shpw";
};

TEST_F(WrittenStash, AnEnvironmentReadsItAndKeepsNoPassword)
{
    for (const char* name : {"key.kdb", "key", "key.sth"}) {
        // Engine and memory recorder are declared outside the inner block so that they outlive the
        // environment: what its teardown frees is recorded too.
        trvtest::SSLEngineDouble engine;
        trvtest::RecordingTrvMemory memory;
        {
            ssltest::Environment environment;
            ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, kdb.c_str(), 0), 0);
            ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_STASH, dir.file(name).c_str(), 0), 0);
            EXPECT_EQ(trv_environment_init(environment.get()), 0) << name;
            // Starting values the getter must overwrite; null and 0 left over from the start would
            // prove nothing.
            const char* text = "x";
            int length = -1;
            EXPECT_EQ(trv_attribute_get_buffer(environment.get(), TRV_KEYRING_PW, &text, &length), 0);
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(length, 0);
        }
        // Exactly one password must have reached the engine; stopping here also guards the
        // indexing below.
        ASSERT_EQ(engine.passwordsSeen.size(), 1u);
        EXPECT_EQ(engine.passwordsSeen[0], password) << name;
        EXPECT_EQ(engine.keyFilesSeen[0], kdb);
        // Shows that the recorder saw frees at all; without any, the next check would pass on
        // nothing.
        EXPECT_GT(memory.freedCount(), 0u);
        EXPECT_FALSE(memory.freedHolding(password)) << "a password went back to the heap readable";
    }
}

// A password given and a stash named: the stash is not read.
TEST_F(WrittenStash, AGivenPasswordWins)
{
    trvtest::SSLEngineDouble engine;
    trvtest::RecordingTrvMemory memory;
    {
        ssltest::Environment environment;
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, kdb.c_str(), 0);
        // The database's own name serves as the stash name and leads to key.sth. That stash holds
        // another password, so the engine seeing "typed pw" shows which one was used.
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_STASH, kdb.c_str(), 0);
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, "typed pw", 0);
        EXPECT_EQ(trv_environment_init(environment.get()), 0);
    }
    EXPECT_EQ(engine.passwordsSeen.at(0), "typed pw");
    EXPECT_FALSE(memory.freedHolding("typed pw"));
}

// A null name is passed on as the attribute's value; code is what trv_environment_init must
// return.
struct Missing {
    const char* keyFile;
    const char* stashName;
    int code;
};

TEST(StashedEnvironment, WithoutPasswordOrKeyFile)
{
    trvtest::ScratchDir dir;
    // One byte below and well above the least size of 129, so the first is refused and the second
    // yields its password.
    write(dir.file("short.sth"), stash("pw", 128));
    write(dir.file("long.sth"), stash("pw", 200));
    const std::string shortStash = dir.file("short.sth");
    const std::string longStash = dir.file("long.sth");
    // A stash that cannot be used ends in the same code as none. The last row has a password but
    // no key file, and so gets the other error. No key.kdb is created here; the engine double
    // stands in for opening it.
    const Missing cases[] = {
        {"key.kdb", nullptr, TRV_ERROR_BAD_KEYFILE_PASSWORD},
        {"key.kdb", shortStash.c_str(), TRV_ERROR_BAD_KEYFILE_PASSWORD},
        {"key.kdb", longStash.c_str(), TRV_OK},
        {nullptr, longStash.c_str(), TRV_KEYRING_OPEN_ERROR},
    };
    for (const Missing& c : cases) {
        trvtest::SSLEngineDouble engine;
        ssltest::Environment environment;
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, c.keyFile, 0);
        trv_attribute_set_buffer(environment.get(), TRV_KEYRING_STASH, c.stashName, 0);
        EXPECT_EQ(trv_environment_init(environment.get()), c.code) << (c.stashName ? c.stashName : "no stash");
        // A failed init must stop before it asks the engine for a context.
        EXPECT_EQ(engine.count("newContext"), c.code == TRV_OK ? 1u : 0u);
    }
}

TEST(StringList, AppendKeepsOrderAndIntersectCompares)
{
    trv_string_list* list = nullptr;
    // Appending to null starts a list, and the result is its head, so it must be assigned back
    // each time.
    list = ssl_listAppend(list, "CN=one");
    list = ssl_listAppend(list, "CN=two");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->string, "CN=one");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->string, "CN=two");
    EXPECT_EQ(list->next->next, nullptr);
    trv_string_list* other = ssl_listAppend(nullptr, "CN=Two");
    // -1 means no string in common, 0 at least one. "CN=Two" differs from "CN=two" only in case
    // and does not match; once "CN=two" is appended, the second entries of both lists do. A null
    // list on either side shares nothing.
    EXPECT_EQ(ssl_listIntersect(list, other), -1) << "exact bytes";
    other = ssl_listAppend(other, "CN=two");
    EXPECT_EQ(ssl_listIntersect(list, other), 0);
    EXPECT_EQ(ssl_listIntersect(nullptr, other), -1);
    EXPECT_EQ(ssl_listIntersect(list, nullptr), -1);
    // Returns null, so a caller can free a list and clear its pointer in one assignment.
    EXPECT_EQ(ssl_listFree(list), nullptr);
    EXPECT_EQ(ssl_listFree(other), nullptr);
}

}  // namespace
