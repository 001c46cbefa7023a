/*
 * TRVConstString: a read-only string whose text is shared between copies
 * through a reference count.  The text never changes once the record is
 * made, so copies may live in different threads; only the count is written,
 * with the atomic add.
 */
#ifndef TRVCONSTSTRING_H
#define TRVCONSTSTRING_H

#include "trvbase.h"
#include "trvstring.h"

#include <iosfwd>

class TRVConstStringRep;

// The six searches, each in the five forms of TRVString plus the one that
// takes a TRVConstString.
#define TRV_CONSTSTRING_SEARCH(name, from)                                                    \
    unsigned int name(const TRVConstString& s, unsigned int pos = from) const                 \
    {                                                                                         \
        return text().name(s.text(), pos);                                                    \
    }                                                                                         \
    unsigned int name(const TRVString& s, unsigned int pos = from) const                      \
    {                                                                                         \
        return text().name(s, pos);                                                           \
    }                                                                                         \
    unsigned int name(const char* s, unsigned int pos, unsigned int n) const                  \
    {                                                                                         \
        return text().name(s, pos, n);                                                        \
    }                                                                                         \
    unsigned int name(const char* s, unsigned int pos = from) const { return text().name(s, pos); } \
    unsigned int name(char c, unsigned int pos = from) const { return text().name(c, pos); }

class TRV_EXPORT TRVConstString {
public:
    static constexpr unsigned int npos = 0xFFFFFFFF;

    TRVConstString();
    // Shares the other's text when the whole of it is asked for.
    TRVConstString(const TRVConstString& other, unsigned int pos = 0, unsigned int n = npos);
    explicit TRVConstString(const TRVString& s, unsigned int pos = 0, unsigned int n = npos);
    TRVConstString(const char* s, unsigned int n);
    TRVConstString(const char* s);
    TRVConstString(unsigned int n, char c);
    ~TRVConstString();

    TRVConstString& operator=(const TRVConstString& other);

    // Copies at most n characters from pos and a NUL: the buffer needs n + 1 bytes.
    char* asCString(char* buffer, unsigned int n = npos, unsigned int pos = 0) const;

    unsigned int length() const { return text().length(); }
    unsigned int max_size() const { return text().max_size(); }
    char at(unsigned int pos) const { return text().at(pos); }
    const char* data() const { return text().data(); }

    TRV_CONSTSTRING_SEARCH(find, 0)
    TRV_CONSTSTRING_SEARCH(rfind, npos)
    TRV_CONSTSTRING_SEARCH(find_first_of, 0)
    TRV_CONSTSTRING_SEARCH(find_last_of, npos)
    TRV_CONSTSTRING_SEARCH(find_first_not_of, 0)
    TRV_CONSTSTRING_SEARCH(find_last_not_of, npos)

    TRVString substr(unsigned int pos = 0, unsigned int n = npos) const { return text().substr(pos, n); }

    int compare(const TRVConstString& s) const { return text().compare(s.text()); }
    int compare(const TRVString& s) const { return text().compare(s); }
    int compare(unsigned int pos, unsigned int n, const TRVConstString& s) const
    {
        return text().compare(pos, n, s.text());
    }
    int compare(unsigned int pos, unsigned int n, const TRVString& s) const
    {
        return text().compare(pos, n, s);
    }
    int compare(unsigned int pos, unsigned int n, const TRVConstString& s, unsigned int pos2,
                unsigned int n2) const
    {
        return text().compare(pos, n, s.text(), pos2, n2);
    }
    int compare(unsigned int pos, unsigned int n, const TRVString& s, unsigned int pos2,
                unsigned int n2) const
    {
        return text().compare(pos, n, s, pos2, n2);
    }
    int compare(const char* s) const { return text().compare(s); }
    int compare(unsigned int pos, unsigned int n, const char* s, unsigned int n2 = npos) const
    {
        return text().compare(pos, n, s, n2);
    }

    std::ostream& display(std::ostream& os) const;

private:
    const TRVString& text() const;

    TRVConstStringRep* m_rep;
};

#undef TRV_CONSTSTRING_SEARCH

#endif
