// The console password prompt.  Keys are read one at a time from the
// controlling terminal with echo and canonical input off; the terminal's
// settings come back on every way out.  CR and LF end the input, BS and
// DEL erase, ESC [ D (cursor left) erases too, other escape sequences are
// ignored.
#include "trvkmutil.h"

#include "trvkmguard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const unsigned int kMaxText = TRVKM_MAX_PASSWORD;

// The terminal in character mode without echo for as long as it lives.
class RawTerminal {
public:
    RawTerminal()
    {
        m_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0 || tcgetattr(m_fd, &m_saved) != 0)
            return;
        struct termios raw = m_saved;
        raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        m_raw = tcsetattr(m_fd, TCSANOW, &raw) == 0;
    }
    ~RawTerminal()
    {
        if (m_raw)
            tcsetattr(m_fd, TCSANOW, &m_saved);
        if (m_fd >= 0)
            close(m_fd);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    bool ready() const { return m_raw; }
    // -1 at the end of input or on an error.
    int key() const
    {
        unsigned char c;
        ssize_t got;
        do
            got = read(m_fd, &c, 1);
        while (got < 0 && errno == EINTR);
        return got == 1 ? c : -1;
    }

private:
    int m_fd = -1;
    bool m_raw = false;
    struct termios m_saved;
};

void show(const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

// What an escape sequence asks for: true for cursor left.
bool cursorLeft(const RawTerminal& terminal)
{
    int c = terminal.key();
    if (c != '[' && c != 'O')
        return false;
    const bool csi = c == '[';
    c = terminal.key();
    // Parameter bytes of a control sequence, then its final byte.
    while (csi && c >= 0x30 && c <= 0x3f)
        c = terminal.key();
    return csi && c == 'D';
}

class Text {
public:
    Text() { explicit_bzero(m_text, sizeof m_text); }
    ~Text() { explicit_bzero(m_text, sizeof m_text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void add(char c)
    {
        if (m_length >= kMaxText)
            return;
        m_text[m_length++] = c;
        show("*", 1);
    }
    void erase()
    {
        if (m_length == 0)
            return;
        m_text[--m_length] = '\0';
        show("\b \b", 3);
    }
    char* copy() const { return m_length > 0 ? TRVKM_Strdup(m_text) : nullptr; }

private:
    char m_text[kMaxText + 1];
    unsigned int m_length = 0;
};

}  // namespace

char* KMUTL_GetPass(const char* prompt)
{
    RawTerminal terminal;
    if (!terminal.ready())
        return nullptr;
    if (prompt != nullptr)
        show(prompt, std::strlen(prompt));
    Text text;
    for (;;) {
        const int c = terminal.key();
        if (c < 0 || c == '\r' || c == '\n') {
            show("\n", 1);
            return text.copy();
        }
        if (c == '\b' || c == 0x7f || (c == 0x1b && cursorLeft(terminal)))
            text.erase();
        else if (c >= 0x20 && c < 0x7f)
            text.add(char(c));
    }
}

char* TRVKM_GetPassword(const char* prompt)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_GetPassword(const char* prompt)");
    return KMUTL_GetPass(prompt);
}
