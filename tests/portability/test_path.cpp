// Path pieces, directories and the temporary directory.
#include "childprocess.h"
#include "scratchdir.h"
#include "trvpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using PieceFunction = char* (*)(char*, const char*);

// One path and what each of the four functions must make of it. The directory keeps its trailing
// separator and is "./" when the path has none. The basename here keeps the directory and loses
// only the extension, so basename and extension joined give the path again.
struct PieceCase {
    const char* path;
    const char* filename;
    const char* dirname;
    const char* basename;
    const char* extnname;
};

// The extension starts at the last dot after the last slash: "a.b.c" splits into "a.b" and ".c",
// and a lone trailing dot counts as an extension of its own.
const PieceCase kPieces[] = {
    {"trvsoft.dll", "trvsoft.dll", "./", "trvsoft", ".dll"},
    {"/opt/trv/lib/trvsoft.dll", "trvsoft.dll", "/opt/trv/lib/", "/opt/trv/lib/trvsoft", ".dll"},
    {"/dir.v2/file", "file", "/dir.v2/", "/dir.v2/file", ""},  // a dot in a directory is no extension
    {"/keys/", "", "/keys/", "/keys/", ""},
    {"a.b.c", "a.b.c", "./", "a.b", ".c"},
    {"name.", "name.", "./", "name", "."},
    {"", "", "./", "", ""},
    {"/", "", "/", "/", ""},
    {"a\\b.x", "a\\b.x", "./", "a\\b", ".x"},  // a backslash is an ordinary character
};

// Runs the function twice, first into a separate buffer and then with the same buffer as input and
// output. The second run fails if the function overwrites part of the path before it has finished
// reading it.
void expectPiece(PieceFunction f, const char* name, const char* path, const char* expected)
{
    char out[TRV_PATH_MAX];
    EXPECT_EQ(f(out, path), out) << name << "(" << path << ")";
    EXPECT_STREQ(out, expected) << name << "(" << path << ")";

    char inPlace[TRV_PATH_MAX];
    strcpy(inPlace, path);
    EXPECT_EQ(f(inPlace, inPlace), inPlace) << name << " in place";
    EXPECT_STREQ(inPlace, expected) << name << "(" << path << ") in place";
}

TEST(TrvPath, PiecesTable)
{
    for (const PieceCase& c : kPieces) {
        expectPiece(trv_filename, "filename", c.path, c.filename);
        expectPiece(trv_dirname, "dirname", c.path, c.dirname);
        expectPiece(trv_basename, "basename", c.path, c.basename);
        expectPiece(trv_extnname, "extnname", c.path, c.extnname);
    }
}

TEST(TrvPath, PiecesRefuseNullAndOverlongPaths)
{
    // The limit includes the terminator: TRV_PATH_MAX characters are refused and one fewer is
    // accepted.
    const std::string tooLong(TRV_PATH_MAX, 'x');
    const std::string longest(TRV_PATH_MAX - 1, 'x');
    char out[TRV_PATH_MAX];
    for (PieceFunction f : {trv_filename, trv_dirname, trv_basename, trv_extnname}) {
        EXPECT_EQ(f(nullptr, "a"), nullptr);
        EXPECT_EQ(f(out, nullptr), nullptr);
        EXPECT_EQ(f(out, tooLong.c_str()), nullptr);
        EXPECT_EQ(f(out, longest.c_str()), out);
    }
}

TEST(TrvPath, FullpathTable)
{
    // In "/a//b/./c/../d" the double slash collapses, "./" disappears and "c/../" cancels out,
    // which leaves "/a/b/d". A "." or ".." counts only when a separator follows it, so "/a/./../b"
    // becomes "/b" but "/a/b/.." stays as it is.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a//b/./c/../d", "/a/b/d"},
        {"/x", "/x"},
        {"//x///y", "/x/y"},
        {"/../x", "/x"},          // never above the root
        {"/a/../../x", "/x"},
        {"/a/./../b", "/b"},
        {"/a/b/..", "/a/b/.."},   // a final piece with nothing after it stays
        {"/a/.", "/a/."},
        {"/a/.../b", "/a/.../b"},
        {"/a\\..\\b", "/a\\..\\b"},
    };
    for (const Case& c : cases) {
        char out[TRV_PATH_MAX];
        EXPECT_EQ(trv_fullpath(out, c.path), out) << c.path;
        EXPECT_STREQ(out, c.expected) << c.path;
    }
}

// The current directory belongs to the whole process, so it is saved before each test and restored
// afterwards; otherwise later tests would resolve relative paths from the wrong place.
class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr); }
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }

private:
    char saved_[TRV_PATH_MAX];
};

TEST_F(CurrentDirectory, RelativePathsStartAtCurrentDirectory)
{
    ASSERT_EQ(trv_chdir("/usr/share/"), 0);  // the trailing separator is ignored
    char cwd[TRV_PATH_MAX];
    ASSERT_EQ(trv_getcwd(cwd), cwd);
    // The result ends in a separator, so a relative name can be appended directly.
    EXPECT_STREQ(cwd, "/usr/share/");
    char out[TRV_PATH_MAX];
    ASSERT_EQ(trv_fullpath(out, "doc/../zoneinfo/./UTC"), out);
    EXPECT_STREQ(out, "/usr/share/zoneinfo/UTC");
    // Joined, this is "/usr/share/../../..". The first two ".." are followed by separators and
    // remove "share" and "usr"; the last one is final and stays.
    ASSERT_EQ(trv_fullpath(out, "../../.."), out);
    EXPECT_STREQ(out, "/..");  // the final "/.." stays

    ASSERT_EQ(trv_chdir("/"), 0);
    ASSERT_EQ(trv_getcwd(cwd), cwd);
    // The root already ends in a separator and must not get a second one.
    EXPECT_STREQ(cwd, "/");
    EXPECT_EQ(trv_chdir("/no/such/directory"), -1);
    EXPECT_EQ(trv_chdir(nullptr), -1);
    EXPECT_EQ(trv_getcwd(nullptr), nullptr);
}

TEST(TrvPath, OverlongPathsAreRefused)
{
    const std::string tooLong = "/" + std::string(TRV_PATH_MAX, 'a');
    char out[TRV_PATH_MAX];
    EXPECT_EQ(trv_fullpath(out, tooLong.c_str()), nullptr);
    EXPECT_EQ(trv_access(tooLong.c_str(), F_OK), -1);
    EXPECT_EQ(trv_chdir(tooLong.c_str()), -1);
    // Relative: fits alone but not after the current directory.
    const std::string relative(TRV_PATH_MAX - 2, 'b');
    EXPECT_EQ(trv_fullpath(out, relative.c_str()), nullptr);
}

TEST(TrvPath, AccessIgnoresOneTrailingSeparator)
{
    // The system itself refuses "/etc/passwd/" because the file is no directory, so that row
    // passes only if the separator is removed first. The root must keep its only character.
    struct Case {
        const char* path;
        int mode;
        int expected;
    } cases[] = {
        {"/usr/share", F_OK, 0},
        {"/usr/share/", F_OK, 0},
        {"/", F_OK, 0},
        {"/etc/passwd/", F_OK, 0},  // checked as /etc/passwd
        {"/etc/passwd", R_OK, 0},
        {"/no/such/path/", F_OK, -1},
        {"", F_OK, -1},
        {nullptr, F_OK, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trv_access(c.path, c.mode), c.expected) << (c.path ? c.path : "null");
}

// The environment is the process's: each case runs in a child.
class TmpDir : public ::testing::Test {
protected:
    // Runs trv_tmpdir in a child with the four variables set as given, null meaning unset, and
    // returns its answer as a string. The answer comes back through a pipe because the child's
    // memory is not shared with the test.
    static std::string tmpdirWith(const char* tmp, const char* temp, const char* tmpdir,
                                  const char* tempdir)
    {
        int pipes[2];
        if (pipe(pipes) != 0)
            return "pipe failed";
        // The child has ended before the pipe is read, so its whole answer must fit into the
        // pipe's buffer.
        const int rc = trvtest::runInChild([&] {
            const char* names[] = {"TMP", "TEMP", "TMPDIR", "TEMPDIR"};
            const char* values[] = {tmp, temp, tmpdir, tempdir};
            for (int i = 0; i < 4; ++i) {
                if (values[i] != nullptr)
                    setenv(names[i], values[i], 1);
                else
                    unsetenv(names[i]);
            }
            char out[TRV_PATH_MAX];
            if (trv_tmpdir(out) != out)
                return 1;
            // The terminator is sent along, so even an empty answer would write one byte.
            return write(pipes[1], out, strlen(out) + 1) > 0 ? 0 : 2;
        });
        // The parent's own write end must be closed first. If it stayed open and the child had
        // written nothing, the read would wait forever instead of seeing the end of the data.
        close(pipes[1]);
        char result[TRV_PATH_MAX] = "";
        const ssize_t n = read(pipes[0], result, sizeof result - 1);
        close(pipes[0]);
        return rc == 0 && n > 0 ? std::string(result) : "child failed";
    }
};

TEST_F(TmpDir, FirstExistingVariableWins)
{
    const char* missing = "/no/such/tmp";
    // The variables are tried in the order TMP, TEMP, TMPDIR, TEMPDIR. In the third row the first
    // two name a missing directory, so TMPDIR wins over the existing "/etc", and its trailing
    // separator is not doubled. Empty and unusable values are passed over, and "/tmp/" is used
    // when none is left.
    struct Case {
        const char *tmp, *temp, *tmpdir, *tempdir, *expected;
    } cases[] = {
        {"/usr", "/etc", nullptr, nullptr, "/usr/"},
        {missing, "/etc", nullptr, nullptr, "/etc/"},
        {missing, missing, "/usr/share/", "/etc", "/usr/share/"},
        {"", nullptr, nullptr, "/etc", "/etc/"},
        {nullptr, nullptr, nullptr, nullptr, "/tmp/"},
        {missing, missing, missing, missing, "/tmp/"},
        {"relative\\dir", nullptr, nullptr, nullptr, "/tmp/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tmpdirWith(c.tmp, c.temp, c.tmpdir, c.tempdir), c.expected)
            << (c.tmp ? c.tmp : "-") << " " << (c.temp ? c.temp : "-");
}

TEST_F(TmpDir, OverlongVariableIsSkipped)
{
    const std::string tooLong = "/" + std::string(TRV_PATH_MAX, 't');
    EXPECT_EQ(tmpdirWith(tooLong.c_str(), "/etc", nullptr, nullptr), "/etc/");
}

TEST(TrvPath, TmpdirFallsBackToCurrentDirectory)
{
    // Only an empty root shows the last fallback: the child moves into one.
    trvtest::ScratchDir root;
    ASSERT_FALSE(root.path().empty());
    const int rc = trvtest::runInChild([&] {
        for (const char* name : {"TMP", "TEMP", "TMPDIR", "TEMPDIR"})
            unsetenv(name);
        // Inside the empty root "/tmp" does not exist either, which leaves "./". The chdir is
        // needed because chroot does not move the current directory. Status 77 tells the parent
        // that the setup was refused, so the test is skipped, not failed.
        if (chroot(root.path().c_str()) != 0 || chdir("/") != 0)
            return 77;
        char out[TRV_PATH_MAX];
        return trv_tmpdir(out) == out && strcmp(out, "./") == 0 ? 0 : 1;
    });
    if (rc == 77)
        GTEST_SKIP() << "chroot is not permitted here";
    EXPECT_EQ(rc, 0);
}

TEST(TrvPath, TmpdirNull)
{
    EXPECT_EQ(trv_tmpdir(nullptr), nullptr);
}

}  // namespace
