// The console password prompt.  Keys are read one at a time from the
// controlling terminal with echo and canonical input off; the terminal's
// settings come back on every way out.  CR and LF end the input, BS and
// DEL erase, ESC [ D (cursor left) erases too, other escape sequences are
// ignored, and an ESC that starts none leaves the next key as it is.
// Every other byte from 0x20 up is taken as typed, so that a password in
// UTF-8 (or any other 8-bit code) is the one the user typed; a UTF-8
// character shows one star, and is erased or, when it would not fit,
// refused whole.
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

// What follows an ESC: a control sequence (CSI or SS3), cursor left or
// another, or a key of its own that the ESC did not start anything with.
struct Escape {
    bool cursorLeft = false;
    bool hasKey = false;
    int key = -1;
};

Escape escape(const RawTerminal& terminal)
{
    Escape what;
    int c = terminal.key();
    if (c != '[' && c != 'O') {
        what.hasKey = true;
        what.key = c;
        return what;
    }
    const bool csi = c == '[';
    c = terminal.key();
    // Parameter bytes of a control sequence, then its final byte.
    while (csi && c >= 0x30 && c <= 0x3f)
        c = terminal.key();
    what.cursorLeft = csi && c == 'D';
    return what;
}

// Continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
unsigned int followers(unsigned char c)
{
    return c >= 0xF0 && c <= 0xF7 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC0 && c <= 0xDF ? 1 : 0;
}

bool continuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

class Text {
public:
    Text() { wipe(); }
    ~Text() { wipe(); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void add(unsigned char c)
    {
        if (continuation(c) && m_awaited > 0) {
            --m_awaited;
            if (!m_refused) {
                m_text[m_length++] = char(c);
                ++m_sizes[m_count - 1];
            }
            return;
        }
        m_awaited = followers(c);
        // Room is kept for the whole character, or it is refused whole.
        m_refused = m_length + 1 + m_awaited > kMaxText;
        if (m_refused)
            return;
        m_text[m_length++] = char(c);
        m_sizes[m_count++] = 1;
        show("*", 1);
    }
    void erase()
    {
        m_awaited = 0;
        m_refused = false;
        if (m_count == 0)
            return;
        const unsigned int size = m_sizes[--m_count];
        m_length -= size;
        explicit_bzero(m_text + m_length, size);
        show("\b \b", 3);
    }
    char* copy() const { return m_length > 0 ? TRVKM_Strdup(m_text) : nullptr; }

private:
    void wipe()
    {
        explicit_bzero(m_text, sizeof m_text);
        explicit_bzero(m_sizes, sizeof m_sizes);
    }

    char m_text[kMaxText + 1];
    // The byte count of each character, to erase it whole.
    unsigned char m_sizes[kMaxText];
    unsigned int m_length = 0;
    unsigned int m_count = 0;
    unsigned int m_awaited = 0;
    bool m_refused = false;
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
    Escape after;
    for (;;) {
        const int c = after.hasKey ? after.key : terminal.key();
        after = Escape();
        if (c < 0 || c == '\r' || c == '\n') {
            show("\n", 1);
            return text.copy();
        }
        if (c == 0x1b)
            after = escape(terminal);
        if (c == '\b' || c == 0x7f || after.cursorLeft)
            text.erase();
        else if (c >= 0x20)
            text.add(static_cast<unsigned char>(c));
    }
}

char* TRVKM_GetPassword(const char* prompt)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_GetPassword(const char* prompt)");
    return KMUTL_GetPass(prompt);
}
