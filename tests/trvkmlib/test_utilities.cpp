// The console password prompt under a pseudo-terminal, the time helpers
// under UTC and a zone with daylight saving, and whole-file reading.
#include "kmtest.h"
#include "envsetting.h"
#include "scratchdir.h"
#include "trvkmutil.h"

#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace kmtest;

namespace {

// A status of -1 means the child did not exit normally; 1 means it did, but with the terminal's
// settings changed.
struct PromptRun {
    std::string result;  // "<null>" for no text
    std::string shown;   // what the terminal showed after the prompt
    int status = -1;     // 0 when the terminal's settings came back
};

// The child compares its terminal before and after the prompt this way. Input, output and local
// flags and the control characters count; c_cflag and the line speeds are left out.
bool sameSettings(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads until the text holds until (or, with none, until the end or the
// time runs out).
std::string readSome(int fd, int timeoutMs, const char* until = nullptr)
{
    struct pollfd p = {fd, POLLIN, 0};
    std::string text;
    char block[256];
    // The time limit holds for one wait, not for the whole text: each block that arrives starts it
    // anew.
    while ((until == nullptr || text.find(until) == std::string::npos) && poll(&p, 1, timeoutMs) > 0) {
        const ssize_t got = read(fd, block, sizeof block);
        // A pipe gives 0 once its last writer is gone, while a pseudo-terminal's master gives an
        // error on Linux when the child's side has closed. Both end the text.
        if (got <= 0)
            break;
        text.append(block, size_t(got));
    }
    return text;
}

// Types keys at the prompt of a child on its own terminal.
PromptRun prompt(const std::string& keys)
{
    // The text returned by the prompt travels over a pipe of its own, so it cannot mix with the
    // stars the terminal shows.
    int results[2];
    EXPECT_EQ(pipe(results), 0);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        close(results[0]);
        struct termios before, after;
        tcgetattr(STDIN_FILENO, &before);
        char* text = KMUTL_GetPass("pw: ");
        tcgetattr(STDIN_FILENO, &after);
        const std::string out = text != nullptr ? text : "<null>";
        (void)!write(results[1], out.data(), out.size());
        // _exit skips the exit handlers and the flushing of stdio buffers that the fork copied
        // from the test program.
        _exit(sameSettings(before, after) ? 0 : 1);
    }
    // With the parent's write end still open the pipe would not end when the child exits, and the
    // read of the result below would run into its time limit.
    close(results[1]);
    PromptRun run;
    // Keys go out after the prompt has appeared; sent earlier they could meet the terminal still
    // in its starting settings and be echoed as typed.
    std::string shown = readSome(master, 5000, "pw: ");
    EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    int status = 0;
    run.result = readSome(results[0], 5000);
    waitpid(child, &status, 0);
    // Whatever the child wrote last is still waiting at the master after it has exited, so the
    // rest is collected here before the text is cut at the prompt.
    shown += readSome(master, 200);
    run.shown = shown.substr(shown.find("pw: ") + 4);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(master);
    close(results[0]);
    return run;
}

TEST(Prompt, TypingUnderAPseudoTerminal)
{
    struct Case {
        const char* name;
        std::string keys;
        std::string result;
        std::string shown;
    };
    // One more character than the 128 the prompt keeps.
    const std::string many(129, 'x');
    // An accepted character shows one star, and an erased one shows "\b \b": back, blank over the
    // star, back again. So "abc\bd\r" gives three stars, one erasure, one star and the line end.
    // Limits count bytes, stars count characters: 127 x's and a two-byte character would make 129
    // bytes, so the whole character is dropped.
    const Case cases[] = {
        {"backspace", "abc\bd\r", "abd", "***\b \b*\r\n"},
        {"DEL and LF", "ab\x7f\n", "a", "**\b \b\r\n"},
        {"cursor left erases, right and End do not", "ab\x1b[D\x1b[Cc\x1b[F\x1bOH\r", "ac", "**\b \b*\r\n"},
        {"space is printable, controls are not", "a b\x01\t\r", "a b", "***\r\n"},
        {"enter alone", "\r", "<null>", "\r\n"},
        {"129th character ignored", many + "\r", many.substr(0, 128), std::string(128, '*') + "\r\n"},
        {"UTF-8 as typed, a star a character", "p\xc3\xa9w\r", "p\xc3\xa9w", "***\r\n"},
        {"a UTF-8 character erased whole", "a\xe2\x82\xac\b\r", "a", "**\b \b\r\n"},
        {"a byte of another code as typed", "\xe9t\xe9\r", "\xe9t\xe9", "***\r\n"},
        {"a character that does not fit is left out whole", many.substr(0, 127) + "\xc3\xa9\r", many.substr(0, 127),
         std::string(127, '*') + "\r\n"},
        {"a lone ESC leaves the next key", "a\x1b" "b\x1b\x7f\r", "a", "**\b \b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PromptRun run = prompt(c.keys);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.shown, c.shown);
        EXPECT_EQ(run.status, 0);
    }
}

// The tm fields count years from 1900 and months from 0, so July 2001 goes in as 101 and 6. timegm
// reads them as UTC whatever TZ says, which keeps the expected times independent of the zone under
// test.
time_t utcTime(int year, int month, int day, int hour)
{
    struct tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    return timegm(&parts);
}

TEST(Utilities, TimesInUtcAndAZoneWithDaylightSaving)
{
    // year is counted from 1900, as 101 for 2001, but month runs from 1.
    struct Case {
        const char* zone;
        time_t when;
        TRVKM_BOOL utc;
        int year, month, day, hour;
    };
    const Case cases[] = {
        {"UTC", utcTime(2001, 7, 4, 12), 0, 101, 7, 4, 12},
        {"America/New_York", utcTime(2001, 7, 4, 12), 0, 101, 7, 4, 8},  // EDT
        {"America/New_York", utcTime(2001, 1, 15, 2), 0, 101, 1, 14, 21},  // EST, the day before
        {"America/New_York", utcTime(2001, 1, 15, 2), 1, 101, 1, 15, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.utc ? " utc" : " local"));
        const trvtest::EnvSetting zone("TZ", c.zone);
        int year = 0, month = 0, day = 0, hour = 0;
        // The time goes in as seconds from now. The clock is read here before the call reads it,
        // so a tick between the two moves the result forward, from 12:00:00 to 12:00:01, and the
        // hour stays the same.
        ASSERT_EQ(KMUTL_GetTime(&year, &month, &day, &hour, nullptr, nullptr, long(c.when - time(nullptr)), c.utc), 0);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(hour, c.hour);
    }
    // Tomorrow in UTC.
    const trvtest::EnvSetting zone("TZ", "America/New_York");
    int day = 0;
    const time_t tomorrow = time(nullptr) + 86400;
    ASSERT_EQ(KMUTL_GetTime(nullptr, nullptr, &day, nullptr, nullptr, nullptr, 86400, 1), 0);
    struct tm parts;
    gmtime_r(&tomorrow, &parts);
    EXPECT_EQ(day, parts.tm_mday);
}

TEST(Utilities, LocaleTextsLeaveTheProgramsLocale)
{
    const trvtest::EnvSetting all("LC_ALL", "C");
    const trvtest::EnvSetting zone("TZ", "UTC");
    // Eight spare bytes filled with '#' follow the year's text; the check of the first of them
    // shows a write past KMUTL_NLS_TEXT_SIZE.
    char year[KMUTL_NLS_TEXT_SIZE + 8], month[KMUTL_NLS_TEXT_SIZE], weekday[KMUTL_NLS_TEXT_SIZE];
    std::memset(year, '#', sizeof year);
    // Copied into a string, because a later setlocale may overwrite the text it returned.
    const std::string before = setlocale(LC_ALL, nullptr);
    // Here the time is the absolute second count, not a distance from now as in KMUTL_GetTime.
    // Texts that are not wanted are passed as null.
    char* date = KMUTL_GetNLSTimeStr(year, month, nullptr, weekday, nullptr, nullptr,
                                     long(utcTime(2001, 7, 4, 12)), 1);
    EXPECT_STREQ(year, "2001");
    EXPECT_EQ(year[KMUTL_NLS_TEXT_SIZE], '#');
    EXPECT_STREQ(month, "July");
    EXPECT_STREQ(weekday, "Wednesday");
    EXPECT_STREQ(date, "07/04/01");
    TRVKM_Free(date);
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
}

TEST(Utilities, ReadDataFromFile)
{
    trvtest::ScratchDir dir;
    // Steps of 31 run through all 256 byte values before repeating, so zeros and line ends inside
    // the data would expose a read that stops at them or changes them.
    std::string bytes(2500, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31);
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(dir.file("data"), std::ios::binary) << bytes;
    std::ofstream(dir.file("empty"), std::ios::binary).flush();
    unsigned char* data = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(KMUTL_ReadDataFromFile(dir.file("data").c_str(), &data, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), bytes);
    TRVKM_Free(data);
    // data was not reset after the free, so finding it null below shows that the call itself sets
    // it for an empty file.
    ASSERT_EQ(KMUTL_ReadDataFromFile(dir.file("empty").c_str(), &data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(KMUTL_ReadDataFromFile(dir.file("missing").c_str(), &data, &length), TRVKM_ERR_FILE_OPEN_TO_READ);
    EXPECT_EQ(KMUTL_ReadDataFromFile(nullptr, &data, &length), TRVKM_ERR_NULL_PARAMETER);
    char cwd[4096];
    EXPECT_EQ(KMUTL_GetCwd(cwd, sizeof cwd), cwd);
}

}  // namespace
