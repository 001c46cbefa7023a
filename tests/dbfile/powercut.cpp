/*
 * Mirrors the files of the store in memory and, at a chosen step, overwrites the real ones with
 * what a disk would have kept. seen runs ahead of each step, so the step at which the cut falls
 * has not happened. Writes and length changes go through record, which checks their order before
 * it adds them to the file's unsynced list; a flush empties that list. The state is static to the
 * process, and arm must set it before the first step.
 */
#include "powercut.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace powercut {

namespace {

// One change of a file not yet synced: bytes at an offset, or a length.
struct Change {
    bool isLength;
    uint64_t offset;  // the length, for a length change
    std::string bytes;
};

// current equals durable with the unsynced changes applied in order; a cut applies a part of them
// instead.
struct File {
    std::string durable;    // as its last sync left it
    std::string current;    // as the process sees it
    std::vector<Change> unsynced;
    bool named = true;      // its directory entry is on disk
};

unsigned int s_at = 0;
unsigned int s_steps = 0;
Loss s_loss = EVERY_UNSYNCED_WRITE;
std::mt19937 s_random;
std::map<std::string, File> s_files;

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isLog(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".wal") == 0;
}

// "/a/keys.kdb" gives "/a/" and a bare name "./"; the slash stays, so seen compares with and
// without one.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

File& fileAt(const std::string& path)
{
    auto found = s_files.find(path);
    if (found != s_files.end())
        return found->second;
    File& file = s_files[path];
    // Reading the real file works because the step that led here has not been carried out yet.
    file.durable = file.current = contentsOf(path);
    return file;
}

void applyTo(std::string& contents, const Change& change)
{
    if (change.isLength) {
        contents.resize(change.offset, '\0');
        return;
    }
    // Bytes between the old end and the offset become zero: two bytes at offset 5 of a 3-byte file
    // make it 7 long, with zeros at 3 and 4. This also fills the gap left by a lost earlier write.
    if (contents.size() < change.offset + change.bytes.size())
        contents.resize(change.offset + change.bytes.size(), '\0');
    contents.replace(change.offset, change.bytes.size(), change.bytes);
}

[[noreturn]] void against(const char* rule, const std::string& path)
{
    std::fprintf(stderr, "powercut: %s (%s)\n", rule, path.c_str());
    _exit(7);
}

bool anyUnsynced(bool logs)
{
    for (const auto& entry : s_files) {
        if (isLog(entry.first) == logs && !entry.second.unsynced.empty())
            return true;
    }
    return false;
}

void record(const std::string& path, Change change)
{
    File& file = fileAt(path);
    if (!isLog(path) && anyUnsynced(true))
        against("a table written while a log has unsynced writes", path);
    // A log is emptied by cutting it or by a new header over it.
    const bool emptied = change.isLength ? change.offset < file.current.size() : change.offset == 0;
    if (isLog(path) && emptied && anyUnsynced(false))
        against("a log emptied while a table has unsynced writes", path);
    applyTo(file.current, change);
    file.unsynced.push_back(std::move(change));
}

// The file as the disk holds it after the cut, written over the real one.
void putBack(const std::string& path, const File& file)
{
    if (!file.named) {
        unlink(path.c_str());
        return;
    }
    std::string contents = file.durable;
    for (size_t i = 0; i < file.unsynced.size(); ++i) {
        // Of five unsynced changes, the earlier-lost mode drops 0, 1 and 2 and keeps 3 and 4; a
        // single one is lost.
        const bool kept = s_loss == EARLIER_UNSYNCED_WRITES ? 2 * i >= file.unsynced.size()
                          : s_loss == SOME_UNSYNCED_WRITES  ? s_random() % 2 == 0
                                                            : false;
        if (kept)
            applyTo(contents, file.unsynced[i]);
    }
    // Without O_CREAT, so a file that does not exist is not made by the cut.
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return;
    for (size_t done = 0; done < contents.size();) {
        const ssize_t put = write(fd, contents.data() + done, contents.size() - done);
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    close(fd);
}

[[noreturn]] void cut()
{
    for (const auto& entry : s_files)
        putBack(entry.first, entry.second);
    kill(getpid(), SIGKILL);
    _exit(9);
}

}  // namespace

void arm(unsigned int at, Loss loss, unsigned int seed)
{
    s_at = at;
    s_steps = 0;
    s_loss = loss;
    s_random.seed(seed);
    s_files.clear();
}

void seen(const FileDBWriteStep::Step& step)
{
    // Counted before the comparison, so 1 cuts at the first step and 0 does not cut.
    if (++s_steps == s_at)
        cut();
    const std::string name = step.name, path = step.file;
    if (name == "flush directory") {
        for (auto& entry : s_files) {
            if (directoryOf(entry.first) == path || directoryOf(entry.first) == path + "/")
                entry.second.named = true;
        }
        return;
    }
    // Anonymous temporary files go with the power.
    if (path.empty())
        return;
    if (name == "write") {
        record(path, Change {false, step.offset, std::string(reinterpret_cast<const char*>(step.bytes), step.length)});
    } else if (name == "set length") {
        record(path, Change {true, step.length, std::string()});
    } else if (name == "flush") {
        File& file = fileAt(path);
        // A cut at the flush step itself comes before this, so the writes still count as unsynced
        // then.
        file.durable = file.current;
        file.unsynced.clear();
    } else if (name == "create file") {
        File& file = s_files[path];
        file = File();
        // Flushing the file does not change this: until its directory is flushed, a cut removes it
        // even with synced contents.
        file.named = false;
    } else if (name == "remove file") {
        s_files.erase(path);
    }
}

}  // namespace powercut
