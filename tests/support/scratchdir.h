// A fresh directory under the build's temporary directory, removed with
// everything in it at the end of the test.
#ifndef TRVTEST_SCRATCHDIR_H
#define TRVTEST_SCRATCHDIR_H

#include <cstdlib>
#include <filesystem>
#include <string>

namespace trvtest {

class ScratchDir {
public:
    ScratchDir() : ScratchDir(std::filesystem::temp_directory_path().string()) {}
    // Under another directory (such as a memory file system).
    explicit ScratchDir(const std::string& base)
    {
        std::string pattern = (std::filesystem::path(base) / "trvtest.XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace trvtest

#endif
