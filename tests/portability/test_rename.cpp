// trv_rename: a move by copy that never loses the file.
#include "childprocess.h"
#include "scratchdir.h"
#include "trvfile.h"
#include "trvpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class Rename : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    std::string path(const char* name) const { return dir_.file(name); }

    static void put(const std::string& file, const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // put() returns. Binary mode keeps the bytes as given.
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string get(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Names in the directory other than the expected ones: left-over copies.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to compare equal to the
        // lists in the tests.
        std::sort(found.begin(), found.end());
        return found;
    }

    trvtest::ScratchDir dir_;
};

TEST_F(Rename, ReplacesExistingTargetAndRemovesOldName)
{
    // The explicit length keeps the zero byte and what follows: 3 + 1 + 8 + 1 = 13. Without it the
    // string would end after "key".
    const std::string bytes("key\0database\n", 13);
    put(path("old.kdb"), bytes);
    // Longer than the new contents, so a target overwritten in place without truncation would show
    // its old tail.
    put(path("new.kdb"), "previous contents that are longer");
    // Differs from the usual mode of a new file, so the check below can tell copied permissions
    // from default ones.
    chmod(path("old.kdb").c_str(), 0600);
    EXPECT_EQ(trv_rename(path("old.kdb").c_str(), path("new.kdb").c_str()), 0);
    EXPECT_EQ(get(path("new.kdb")), bytes);
    EXPECT_EQ(names(), std::vector<std::string> {"new.kdb"});
    struct stat info {};
    ASSERT_EQ(stat(path("new.kdb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the copy keeps the old file's permissions";
}

TEST_F(Rename, MovesIntoFreshName)
{
    const std::string big(300000, 'z');  // more than one copy chunk
    put(path("a"), big);
    EXPECT_EQ(trv_rename(path("a").c_str(), path("b").c_str()), 0);
    EXPECT_EQ(get(path("b")), big);
    EXPECT_EQ(names(), std::vector<std::string> {"b"});
}

TEST_F(Rename, FailuresKeepTheOldFile)
{
    put(path("old"), "data");
    fs::create_directory(path("sub"));
    // The targets fail for different reasons: a missing parent directory, an existing directory, a
    // place where no file can be created and a path beyond the length limit. Each must give 1 and
    // leave the old file and the directory listing unchanged.
    struct Case {
        std::string target;
    } cases[] = {
        {path("missing-dir/new")},
        {path("sub")},  // a directory cannot be replaced by a file
        {"/proc/no-such-target"},
        {"/" + std::string(TRV_PATH_MAX, 'n')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trv_rename(path("old").c_str(), c.target.c_str()), 1) << c.target.substr(0, 60);
        EXPECT_EQ(get(path("old")), "data");
        EXPECT_EQ(names(), (std::vector<std::string> {"old", "sub"})) << "no copy may be left";
    }
}

// A disk that fills up during the copy: a file-size limit in a child makes
// the copy's writes fail part way, as a full file system would.
TEST_F(Rename, DiskFullDuringTheCopyKeepsBothFiles)
{
    const std::string big(300000, 'z');
    put(path("old"), big);
    put(path("target"), "kept");
    const int rc = trvtest::runInChild([this] {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write returns an error that trv_rename has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // The source has 300000 bytes, so the copy breaks off after about a third. The limit is
        // set in the child only, and the test process can still write normally.
        const rlimit limit {100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        return trv_rename(path("old").c_str(), path("target").c_str());
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(get(path("old")), big);
    // The target still has its old contents, so it may not be touched before the copy is complete.
    EXPECT_EQ(get(path("target")), "kept");
    EXPECT_EQ(names(), (std::vector<std::string> {"old", "target"})) << "no copy may be left";
}

TEST_F(Rename, MissingOrSpecialSourceFails)
{
    put(path("target"), "kept");
    fs::create_directory(path("dir"));
    // A missing source and a directory must both be rejected before the target is changed.
    for (const std::string& source : {path("missing"), path("dir")}) {
        EXPECT_EQ(trv_rename(source.c_str(), path("target").c_str()), 1) << source;
        EXPECT_EQ(get(path("target")), "kept");
    }
    EXPECT_EQ(trv_rename(nullptr, path("target").c_str()), 1);
    EXPECT_EQ(trv_rename(path("target").c_str(), nullptr), 1);
}

TEST_F(Rename, SameFileUnderBothNamesIsLeftAlone)
{
    put(path("one"), "only copy");
    // A hard link gives one file two names. Copying over one name and then removing the other
    // could lose the only data.
    ASSERT_EQ(link(path("one").c_str(), path("two").c_str()), 0);
    // First the name is moved onto itself, then onto its link. Both report success and the old
    // name remains, unlike an ordinary move, which removes it.
    for (const char* target : {"one", "two"}) {
        EXPECT_EQ(trv_rename(path("one").c_str(), path(target).c_str()), 0) << target;
        EXPECT_EQ(get(path("one")), "only copy") << target;
    }
}

}  // namespace
