// Which form of a long password opens a key ring: the whole password,
// then its first 8, then its first 32 characters.  inotify counts the
// reads each detection makes.
#include "keyringtest.h"

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

using namespace keyringtest;

namespace {

// The opens of one file while the body runs.  Closes are watched too:
// identical events in a row would be merged into one.
int opensDuring(const std::string& path, const std::function<void()>& body)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0)
        return -1;
    body();
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(fd, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(fd);
    return opens;
}

struct Detection {
    const char* name;
    const char* ring;
    const char* password;  // a name of passwords.txt, or the text itself after '='
    int result;
    size_t form;  // characters of the password left in out
    int reads;
};

TEST(KeyRingPassword, TriesWholeThenFirst8ThenFirst32)
{
    ASSERT_EQ(TRVKM_Init(), 0);
    const std::string forty = password("forty");
    const std::string eight = forty.substr(0, 8);
    const std::vector<Detection> table = {
        {"40 characters, kept whole", "cut-forty-full", "forty", 0, 40, 1},
        {"40 characters, kept as 8", "cut-forty-8", "forty", 0, 8, 2},
        {"40 characters, kept as 32", "cut-forty-32", "forty", 0, 32, 3},
        {"40 characters, wrong", "golden", "forty", 19, 32, 3},
        {"12 characters, kept as 8", "cut-twelve-8", "twelve", 0, 8, 2},
        {"12 characters, wrong", "golden", "twelve", 19, 8, 2},
        {"8 characters, right", "cut-forty-8", "=8", 0, 8, 1},
        {"8 characters, wrong", "golden", "=8", 19, 8, 1},
    };
    for (const Detection& row : table) {
        SCOPED_TRACE(row.name);
        const std::string pw = row.password[0] == '=' ? eight : password(row.password);
        const std::string path = ringPath(std::string(row.ring) + ".kyr");
        char out[129];
        int rc = -1;
        EXPECT_EQ(opensDuring(path, [&] { rc = WEBDB_DetectRealPassword(path.c_str(), pw.c_str(), out, sizeof out); }),
                  row.reads);
        EXPECT_EQ(rc, row.result);
        EXPECT_EQ(std::string(out), pw.substr(0, row.form));
    }
    // A buffer too small for the cut forms tries only what fits.
    char small[8];
    const std::string path = ringPath("cut-forty-8.kyr");
    EXPECT_EQ(WEBDB_DetectRealPassword(path.c_str(), forty.c_str(), small, sizeof small), 19);
    EXPECT_EQ(std::string(small), forty.substr(0, 7));
    EXPECT_EQ(WEBDB_DetectRealPassword(path.c_str(), forty.c_str(), nullptr, 10), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(WEBDB_DetectRealPassword(path.c_str(), forty.c_str(), small, 0), TRVKM_ERR_PARAMETER);
}

}  // namespace
