/*
 * Implements a string with 32-bit lengths and positions on top of a std::string that each object
 * holds through its own heap pointer. Arguments pass through small helpers that translate npos,
 * turn null text into empty text and clip ranges, and results are narrowed on the way back.
 * Operators and short forms forward to fuller append, assign, insert and replace forms. The
 * appending, inserting and replacing paths test the resulting length before they touch the text,
 * so a refused change leaves the string as it was.
 */
#include "trvstring.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

// The largest value an unsigned 32-bit length can show; npos has the same bits.
const std::size_t kMaxLength = 0xFFFFFFFFu;

// The standard string's positions are size_t; ours are 32-bit with npos at
// 0xFFFFFFFF.  Both directions map "no position" onto the other's npos.
std::size_t toStd(unsigned int n)
{
    // Plain widening would turn npos into the ordinary position 4294967295 where size_t has 64
    // bits.
    return n == TRVString::npos ? std::string::npos : n;
}

unsigned int fromStd(std::size_t n)
{
    return n == std::string::npos ? TRVString::npos : static_cast<unsigned int>(n);
}

// The standard string must not be given a null pointer, so null is read as empty text.
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Characters that a (pos, count) range of a text of len characters covers,
// with the standard string's out-of-range rule for pos.
std::size_t span(std::size_t len, unsigned int pos, unsigned int count)
{
    // A position equal to the length is valid and covers nothing. With len 5, pos 2 and count npos
    // give 3, pos 5 gives 0 and pos 6 throws.
    if (pos > len)
        throw std::out_of_range("TRVString: position beyond the end");
    return std::min<std::size_t>(toStd(count), len - pos);
}

// Goes together with orEmpty: once null has become "", the caller's count must drop to 0, or
// characters past the terminator would be read.
std::size_t countOf(const char* chars, unsigned int count)
{
    return chars != nullptr ? count : 0;
}

// Refuses a change that would leave more characters than a 32-bit length
// can hold, before anything is modified.
void checkGrowth(const std::string& s, std::size_t removed, std::size_t added)
{
    // Callers pass a removed count already clipped by span, so the subtraction cannot wrap. A
    // change that does not lengthen the text passes without the sum.
    if (added > removed && s.size() - removed + added > kMaxLength)
        throw std::length_error("TRVString: length beyond max_size");
}

}  // namespace

TRVString::TRVString() : m_str(new std::string) {}

TRVString::TRVString(const TRVString& other, unsigned int pos, unsigned int count)
    : m_str(new std::string)
{
    // assign throws when pos lies beyond the end of other. The destructor does not run for an
    // object whose constructor threw, so the new string has to be freed here.
    try {
        m_str->assign(*other.m_str, pos, toStd(count));
    } catch (...) {
        delete m_str;
        throw;
    }
}

TRVString::TRVString(const char* chars, unsigned int count)
    : m_str(new std::string(orEmpty(chars), countOf(chars, count)))
{
}

TRVString::TRVString(const char* text) : m_str(new std::string(orEmpty(text))) {}

TRVString::TRVString(unsigned int count, char c) : m_str(new std::string(count, c)) {}

TRVString::~TRVString()
{
    delete m_str;
}

TRVString& TRVString::operator=(const TRVString& other)
{
    return assign(other);
}

TRVString& TRVString::operator=(const char* text)
{
    return assign(text);
}

TRVString& TRVString::operator=(char c)
{
    return assign(1, c);
}

// The copy is allocated with new and belongs to the caller, who must delete it.
TRVString* TRVString::duplicate() const
{
    return new TRVString(*this);
}

unsigned int TRVString::size() const
{
    return static_cast<unsigned int>(m_str->size());
}

unsigned int TRVString::length() const
{
    return size();
}

unsigned int TRVString::max_size() const
{
    return static_cast<unsigned int>(kMaxLength);
}

// A smaller count cuts the tail off; a larger one fills the new places with c.
void TRVString::resize(unsigned int count, char c)
{
    m_str->resize(count, c);
}

void TRVString::resize(unsigned int count)
{
    // The added null characters count towards size(), although C functions reading c_str() stop at
    // the first one.
    m_str->resize(count, '\0');
}

unsigned int TRVString::capacity() const
{
    // The standard string may report more than 32 bits can hold, so the value is capped before
    // narrowing.
    return static_cast<unsigned int>(std::min(m_str->capacity(), kMaxLength));
}

void TRVString::reserve(unsigned int count)
{
    m_str->reserve(count);
}

void TRVString::clear()
{
    m_str->clear();
}

bool TRVString::empty() const
{
    return m_str->empty();
}

// Not range-checked: pos equal to size() reads the terminator, and anything beyond is undefined.
// at() throws std::out_of_range for both.
char TRVString::operator[](unsigned int pos) const
{
    return (*m_str)[pos];
}

char& TRVString::operator[](unsigned int pos)
{
    return (*m_str)[pos];
}

char TRVString::at(unsigned int pos) const
{
    return m_str->at(pos);
}

char& TRVString::at(unsigned int pos)
{
    return m_str->at(pos);
}

TRVString& TRVString::operator+=(const TRVString& other)
{
    return append(other);
}

TRVString& TRVString::operator+=(const char* text)
{
    return append(text);
}

TRVString& TRVString::operator+=(char c)
{
    return append(1, c);
}

TRVString& TRVString::append(const TRVString& other)
{
    return append(other, 0, npos);
}

TRVString& TRVString::append(const TRVString& other, unsigned int pos, unsigned int count)
{
    // span throws for a pos beyond other's end and otherwise yields the number of characters
    // really added, so npos is not mistaken for a huge growth.
    checkGrowth(*m_str, 0, span(other.m_str->size(), pos, count));
    m_str->append(*other.m_str, pos, toStd(count));
    return *this;
}

TRVString& TRVString::append(const char* chars, unsigned int count)
{
    // Null text makes the count 0, so the length test and the append below agree.
    count = static_cast<unsigned int>(countOf(chars, count));
    checkGrowth(*m_str, 0, count);
    m_str->append(orEmpty(chars), count);
    return *this;
}

TRVString& TRVString::append(const char* text)
{
    text = orEmpty(text);
    return append(text, static_cast<unsigned int>(std::min(std::char_traits<char>::length(text), kMaxLength)));
}

TRVString& TRVString::append(unsigned int count, char c)
{
    checkGrowth(*m_str, 0, count);
    m_str->append(count, c);
    return *this;
}

void TRVString::push_back(char c)
{
    append(1, c);
}

TRVString& TRVString::assign(const TRVString& other)
{
    // The characters are copied into this object's own string; the two objects do not share
    // storage afterwards.
    if (this != &other)
        *m_str = *other.m_str;
    return *this;
}

TRVString& TRVString::assign(const TRVString& other, unsigned int pos, unsigned int count)
{
    m_str->assign(*other.m_str, pos, toStd(count));
    return *this;
}

TRVString& TRVString::assign(const char* chars, unsigned int count)
{
    m_str->assign(orEmpty(chars), countOf(chars, count));
    return *this;
}

TRVString& TRVString::assign(const char* text)
{
    m_str->assign(orEmpty(text));
    return *this;
}

TRVString& TRVString::assign(unsigned int count, char c)
{
    m_str->assign(count, c);
    return *this;
}

TRVString& TRVString::insert(unsigned int pos, const TRVString& other)
{
    return insert(pos, other, 0, npos);
}

TRVString& TRVString::insert(unsigned int pos, const TRVString& other, unsigned int opos, unsigned int count)
{
    // Called only for its exception: a bad pos is reported as out of range before the length is
    // tested.
    span(m_str->size(), pos, 0);
    checkGrowth(*m_str, 0, span(other.m_str->size(), opos, count));
    m_str->insert(pos, *other.m_str, opos, toStd(count));
    return *this;
}

TRVString& TRVString::insert(unsigned int pos, const char* chars, unsigned int count)
{
    // Inserting is replacing zero characters, so the position and length checks of replace apply;
    // pos equal to size() appends.
    return replace(pos, 0, chars, count);
}

TRVString& TRVString::insert(unsigned int pos, const char* text)
{
    return replace(pos, 0, text);
}

TRVString& TRVString::insert(unsigned int pos, unsigned int count, char c)
{
    return replace(pos, 0, count, c);
}

TRVString& TRVString::erase(unsigned int pos, unsigned int count)
{
    // The count is clipped at the end: erasing from 2 with npos leaves "ab" of "abcdef". A pos
    // beyond the end throws.
    m_str->erase(pos, toStd(count));
    return *this;
}

TRVString& TRVString::replace(unsigned int pos, unsigned int count, const TRVString& other)
{
    return replace(pos, count, other, 0, npos);
}

TRVString& TRVString::replace(unsigned int pos, unsigned int count, const TRVString& other, unsigned int opos,
                              unsigned int ocount)
{
    // The clipped count is needed for a correct length test. For "abcdef", pos 4 and count 10
    // remove 2 characters, not 10.
    std::size_t removed = span(m_str->size(), pos, count);
    checkGrowth(*m_str, removed, span(other.m_str->size(), opos, ocount));
    m_str->replace(pos, removed, *other.m_str, opos, toStd(ocount));
    return *this;
}

TRVString& TRVString::replace(unsigned int pos, unsigned int count, const char* chars, unsigned int ccount)
{
    std::size_t removed = span(m_str->size(), pos, count);
    std::size_t added = countOf(chars, ccount);
    checkGrowth(*m_str, removed, added);
    m_str->replace(pos, removed, orEmpty(chars), added);
    return *this;
}

TRVString& TRVString::replace(unsigned int pos, unsigned int count, const char* text)
{
    text = orEmpty(text);
    // Measured as size_t and refused here, since narrowing a longer length would wrap to a small
    // count.
    std::size_t len = std::char_traits<char>::length(text);
    if (len > kMaxLength)
        throw std::length_error("TRVString: length beyond max_size");
    return replace(pos, count, text, static_cast<unsigned int>(len));
}

// The first count is what goes, the second how many c come in: replace(1, 2, 3, 'x') turns "abcd"
// into "axxxd".
TRVString& TRVString::replace(unsigned int pos, unsigned int count, unsigned int ccount, char c)
{
    std::size_t removed = span(m_str->size(), pos, count);
    checkGrowth(*m_str, removed, ccount);
    m_str->replace(pos, removed, ccount, c);
    return *this;
}

unsigned int TRVString::copy(char* dest, unsigned int count, unsigned int pos) const
{
    // No terminator is written. dest needs room for the smaller of count and the characters left
    // after pos, and the return value says how many were copied.
    return static_cast<unsigned int>(m_str->copy(dest, toStd(count), pos));
}

void TRVString::swap(TRVString& other)
{
    // Only the pointers change hands, so no characters are copied, and a pointer taken earlier
    // from c_str() now belongs to the other object's text.
    std::swap(m_str, other.m_str);
}

const char* TRVString::c_str() const
{
    // The pointer stays good only until the string is next modified or destroyed.
    return m_str->c_str();
}

const char* TRVString::data() const
{
    return m_str->data();
}

// The search families differ only in the standard member they call; each
// form maps its arguments once here.
#define TRVSTRING_SEARCH(name)                                                      \
    unsigned int TRVString::name(const TRVString& s, unsigned int pos) const                \
    {                                                                                       \
        return fromStd(m_str->name(*s.m_str, toStd(pos)));                                  \
    }                                                                                       \
    unsigned int TRVString::name(const char* chars, unsigned int pos, unsigned int count) const \
    {                                                                                       \
        return fromStd(m_str->name(orEmpty(chars), toStd(pos), countOf(chars, count)));     \
    }                                                                                       \
    unsigned int TRVString::name(const char* text, unsigned int pos) const                  \
    {                                                                                       \
        return fromStd(m_str->name(orEmpty(text), toStd(pos)));                             \
    }                                                                                       \
    unsigned int TRVString::name(char c, unsigned int pos) const                            \
    {                                                                                       \
        return fromStd(m_str->name(c, toStd(pos)));                                         \
    }

// Each use defines four overloads: string, counted characters, terminated text and single
// character. A miss comes back as TRVString::npos. Null text acts as empty, which find matches at
// any pos up to size() and find_first_of never matches.
TRVSTRING_SEARCH(find)
TRVSTRING_SEARCH(rfind)
TRVSTRING_SEARCH(find_first_of)
TRVSTRING_SEARCH(find_last_of)
TRVSTRING_SEARCH(find_first_not_of)
TRVSTRING_SEARCH(find_last_not_of)

#undef TRVSTRING_SEARCH

TRVString TRVString::substr(unsigned int pos, unsigned int count) const
{
    // A count past the end is clipped; pos equal to size() gives an empty string and a larger pos
    // throws.
    return TRVString(*this, pos, count);
}

int TRVString::compare(const TRVString& s) const
{
    // Only the sign has meaning; 0 means equal, which is what the library registry tests when it
    // looks up a key.
    return m_str->compare(*s.m_str);
}

int TRVString::compare(unsigned int pos, unsigned int count, const TRVString& s) const
{
    return m_str->compare(pos, toStd(count), *s.m_str);
}

int TRVString::compare(unsigned int pos, unsigned int count, const TRVString& s, unsigned int spos,
                       unsigned int scount) const
{
    return m_str->compare(pos, toStd(count), *s.m_str, spos, toStd(scount));
}

int TRVString::compare(const char* text) const
{
    return m_str->compare(orEmpty(text));
}

int TRVString::compare(unsigned int pos, unsigned int count, const char* text, unsigned int tcount) const
{
    text = orEmpty(text);
    // Limits tcount to the text's real length, so npos or too large a count does not read past the
    // terminator: "ab" with tcount 5 compares 2 characters.
    std::size_t len = std::min(std::char_traits<char>::length(text), toStd(tcount));
    return m_str->compare(pos, toStd(count), text, len);
}

std::ostream& TRVString::display(std::ostream& os) const
{
    return os << *m_str;
}

std::istream& operator>>(std::istream& is, TRVString& s)
{
    // Skips leading whitespace and replaces the old contents with a single word.
    return is >> *s.m_str;
}

std::istream& getline(std::istream& is, TRVString& s, char delim)
{
    // The delimiter is taken from the stream but not stored.
    return std::getline(is, *s.m_str, delim);
}
