/*
 * Implements a string whose text never changes and is shared by reference count. Copying the whole
 * string adds a holder to the same representation, while taking a part of it builds a new one.
 * Assignment moves this object to the other representation and gives up its own.
 */
#include "trvconststring.h"

#include "trvatomic.h"
#include "trvexception.h"

#include <ostream>

namespace {

const char kSource[] = "trvcms/src/trvconststring";
const int kNullBufferLine = 197;

}  // namespace

// One shared text; the copy that takes the count from 1 to 0 deletes it.
class TRVConstStringRep {
public:
    explicit TRVConstStringRep(const TRVString& text) : m_text(text), m_count(1) {}

    const TRVString& text() const { return m_text; }

    // The caller must reach this through an existing holder, otherwise the count could fall to 0
    // and the object be deleted meanwhile.
    TRVConstStringRep* share()
    {
        trv_atomic_swap(&m_count, 1);
        return this;
    }

    static void release(TRVConstStringRep* rep)
    {
        // trv_atomic_swap() returns the count before the change, so 1 means that the last holder
        // has just let go.
        if (trv_atomic_swap(&rep->m_count, -1) == 1)
            delete rep;
    }

private:
    const TRVString m_text;
    int32_t m_count;
};

TRVConstString::TRVConstString() : m_rep(new TRVConstStringRep(TRVString())) {}

// Shares only when the range covers the whole text. For "abcdef", pos 0 with n 6 or more adds a
// holder; pos 2 with n 3 builds a new "cde".
TRVConstString::TRVConstString(const TRVConstString& other, unsigned int pos, unsigned int n)
    : m_rep(pos == 0 && n >= other.length() ? other.m_rep->share()
                                            : new TRVConstStringRep(other.text().substr(pos, n)))
{
}

TRVConstString::TRVConstString(const TRVString& s, unsigned int pos, unsigned int n)
    : m_rep(new TRVConstStringRep(TRVString(s, pos, n)))
{
}

TRVConstString::TRVConstString(const char* s, unsigned int n) : m_rep(new TRVConstStringRep(TRVString(s, n))) {}

TRVConstString::TRVConstString(const char* s) : m_rep(new TRVConstStringRep(TRVString(s))) {}

TRVConstString::TRVConstString(unsigned int n, char c) : m_rep(new TRVConstStringRep(TRVString(n, c))) {}

TRVConstString::~TRVConstString()
{
    TRVConstStringRep::release(m_rep);
}

TRVConstString& TRVConstString::operator=(const TRVConstString& other)
{
    if (m_rep != other.m_rep) {
        TRVConstStringRep* shared = other.m_rep->share();
        TRVConstStringRep::release(m_rep);
        m_rep = shared;
    }
    return *this;
}

char* TRVConstString::asCString(char* buffer, unsigned int n, unsigned int pos) const
{
    if (buffer == nullptr)
        throw TRVException(kSource, kNullBufferLine, TRV_ERR_INVALID_ARGUMENT, TRVString());
    unsigned int copied = text().copy(buffer, n, pos);
    // The terminator follows the copied characters, so the buffer needs room for one more than n
    // when n characters are copied.
    buffer[copied] = '\0';
    return buffer;
}

std::ostream& TRVConstString::display(std::ostream& os) const
{
    return text().display(os);
}

const TRVString& TRVConstString::text() const
{
    return m_rep->text();
}

// The two operations of TRVString that take a TRVConstString copy its
// characters; the new string shares nothing with it.
TRVString::TRVString(const TRVConstString& other) : TRVString(other.data(), other.length()) {}

TRVString& TRVString::operator=(const TRVConstString& other)
{
    return assign(other.data(), other.length());
}
