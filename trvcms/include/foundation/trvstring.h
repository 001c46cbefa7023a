/*
 * TRVString: the toolkit's string of 8-bit characters.
 *
 * The object is a single pointer to a standard string that it owns, so other
 * libraries can embed it without depending on the standard library's layout.
 * Copies are deep.  Positions and counts are unsigned 32-bit numbers: npos
 * (0xFFFFFFFF) is "no position" in results and "all remaining characters" as
 * a count.  A null C string is read as an empty one.
 */
#ifndef TRVSTRING_H
#define TRVSTRING_H

#include "trvbase.h"

#include <iosfwd>
#include <string>

// Gives the toolkit an editable string modelled on std::string, with 32-bit positions and counts.
// Most members are declared here and defined elsewhere; only the comparison operators and the
// stream output at the end are inline, and these go through compare and display, so they need no
// access to the private pointer. The two input functions do reach that pointer and are friends.
// Conversion from TRVConstString is by constructor and assignment, and a forward declaration is
// enough because it appears only by reference.
class TRVConstString;

// Embedding code relies on the object being one pointer wide, so a new data member or a first
// virtual function would break its layout.
class TRV_EXPORT TRVString {
public:
    // On a 64-bit host std::string::npos is wider than this constant, so the two do not compare
    // equal; a standard search result has to be narrowed to 32 bits first.
    static constexpr unsigned int npos = 0xFFFFFFFFu;

    TRVString();
    // With both defaults this is the copy constructor. Declaring it suppresses an implicit move
    // constructor, so constructing from a temporary that is not elided copies the text.
    TRVString(const TRVString& other, unsigned int pos = 0, unsigned int count = npos);
    TRVString(const char* chars, unsigned int count);
    // Not explicit, so a literal can stand where a TRVString is expected; the getClassName bodies
    // made by TRV_DEFINE_EXCEPTION_CLASS return one this way.
    TRVString(const char* text);
    // The count comes first here but second in the const char* form: (3, 'x') means "xxx".
    TRVString(unsigned int count, char c);
    // A copy of the shared string's characters (defined with TRVConstString).
    TRVString(const TRVConstString& other);
    ~TRVString();

    TRVString& operator=(const TRVString& other);
    TRVString& operator=(const char* text);
    // An integer also lands here by conversion: assigning 65 stores the single character with that
    // code, not the digits "65".
    TRVString& operator=(char c);
    TRVString& operator=(const TRVConstString& other);

    // A new heap copy that the caller owns.
    TRVString* duplicate() const;

    unsigned int size() const;
    unsigned int length() const;
    unsigned int max_size() const;
    void resize(unsigned int count, char c);
    void resize(unsigned int count);
    unsigned int capacity() const;
    void reserve(unsigned int count = 0);
    void clear();
    bool empty() const;

    char operator[](unsigned int pos) const;
    // The reference points into the text itself, so do not keep it across a call that may
    // reallocate, such as append or reserve. The const form returns a copy of the character
    // instead.
    char& operator[](unsigned int pos);
    char at(unsigned int pos) const;
    char& at(unsigned int pos);

    TRVString& operator+=(const TRVString& other);
    TRVString& operator+=(const char* text);
    TRVString& operator+=(char c);

    TRVString& append(const TRVString& other);
    TRVString& append(const TRVString& other, unsigned int pos, unsigned int count);
    TRVString& append(const char* chars, unsigned int count);
    TRVString& append(const char* text);
    TRVString& append(unsigned int count, char c);
    void push_back(char c);

    TRVString& assign(const TRVString& other);
    TRVString& assign(const TRVString& other, unsigned int pos, unsigned int count);
    TRVString& assign(const char* chars, unsigned int count);
    TRVString& assign(const char* text);
    TRVString& assign(unsigned int count, char c);

    TRVString& insert(unsigned int pos, const TRVString& other);
    TRVString& insert(unsigned int pos, const TRVString& other, unsigned int opos, unsigned int count);
    TRVString& insert(unsigned int pos, const char* chars, unsigned int count);
    TRVString& insert(unsigned int pos, const char* text);
    TRVString& insert(unsigned int pos, unsigned int count, char c);

    TRVString& erase(unsigned int pos = 0, unsigned int count = npos);

    TRVString& replace(unsigned int pos, unsigned int count, const TRVString& other);
    // The first pair selects what is removed here, the second what is taken from other: on
    // "abcde", replacing (1, 2) with "WXYZ" (1, 2) gives "aXYde".
    TRVString& replace(unsigned int pos, unsigned int count, const TRVString& other, unsigned int opos,
                       unsigned int ocount);
    TRVString& replace(unsigned int pos, unsigned int count, const char* chars, unsigned int ccount);
    TRVString& replace(unsigned int pos, unsigned int count, const char* text);
    TRVString& replace(unsigned int pos, unsigned int count, unsigned int ccount, char c);

    // Copies up to count characters from pos, without a terminating NUL.
    unsigned int copy(char* dest, unsigned int count, unsigned int pos = 0) const;
    void swap(TRVString& other);

    // The pointer is valid only until the string is changed or destroyed; taken from a temporary
    // such as the result of substr, it dangles once the full expression ends.
    const char* c_str() const;
    const char* data() const;

    unsigned int find(const TRVString& s, unsigned int pos = 0) const;
    // Here pos is a position in this string and count the length of chars: on "abc", find("bcd",
    // 0, 2) looks for "bc" and gives 1.
    unsigned int find(const char* chars, unsigned int pos, unsigned int count) const;
    unsigned int find(const char* text, unsigned int pos = 0) const;
    unsigned int find(char c, unsigned int pos = 0) const;

    // pos is the highest index at which a match may start, so the npos default searches from the
    // end: on "abab", "ab" is found at 2, but at 0 when pos is 1.
    unsigned int rfind(const TRVString& s, unsigned int pos = npos) const;
    unsigned int rfind(const char* chars, unsigned int pos, unsigned int count) const;
    unsigned int rfind(const char* text, unsigned int pos = npos) const;
    unsigned int rfind(char c, unsigned int pos = npos) const;

    unsigned int find_first_of(const TRVString& s, unsigned int pos = 0) const;
    unsigned int find_first_of(const char* chars, unsigned int pos, unsigned int count) const;
    unsigned int find_first_of(const char* text, unsigned int pos = 0) const;
    unsigned int find_first_of(char c, unsigned int pos = 0) const;

    unsigned int find_last_of(const TRVString& s, unsigned int pos = npos) const;
    unsigned int find_last_of(const char* chars, unsigned int pos, unsigned int count) const;
    unsigned int find_last_of(const char* text, unsigned int pos = npos) const;
    unsigned int find_last_of(char c, unsigned int pos = npos) const;

    unsigned int find_first_not_of(const TRVString& s, unsigned int pos = 0) const;
    unsigned int find_first_not_of(const char* chars, unsigned int pos, unsigned int count) const;
    unsigned int find_first_not_of(const char* text, unsigned int pos = 0) const;
    unsigned int find_first_not_of(char c, unsigned int pos = 0) const;

    unsigned int find_last_not_of(const TRVString& s, unsigned int pos = npos) const;
    unsigned int find_last_not_of(const char* chars, unsigned int pos, unsigned int count) const;
    unsigned int find_last_not_of(const char* text, unsigned int pos = npos) const;
    unsigned int find_last_not_of(char c, unsigned int pos = npos) const;

    TRVString substr(unsigned int pos = 0, unsigned int count = npos) const;

    int compare(const TRVString& s) const;
    int compare(unsigned int pos, unsigned int count, const TRVString& s) const;
    int compare(unsigned int pos, unsigned int count, const TRVString& s, unsigned int spos,
                unsigned int scount) const;
    int compare(const char* text) const;
    // Takes at most tcount characters of the C string (null counts as empty).
    int compare(unsigned int pos, unsigned int count, const char* text, unsigned int tcount = npos) const;

    std::ostream& display(std::ostream& os) const;

private:
    friend TRV_EXPORT std::istream& operator>>(std::istream& is, TRVString& s);
    // A friend declaration that is not a definition may not carry a default argument, so the
    // newline default is on the declaration after the class.
    friend TRV_EXPORT std::istream& getline(std::istream& is, TRVString& s, char delim);

    // Memberwise copying would leave two objects owning one string, hence the declared copy
    // operations. Constness covers the pointer, not the text, so the compiler will not stop a
    // const method from changing the characters.
    std::string* m_str;
};

TRV_EXPORT std::istream& operator>>(std::istream& is, TRVString& s);
TRV_EXPORT std::istream& getline(std::istream& is, TRVString& s, char delim = '\n');

// Comparing with a literal first builds a temporary TRVString; calling compare with the C string
// avoids that.
inline bool operator==(const TRVString& a, const TRVString& b)
{
    return a.compare(b) == 0;
}

inline bool operator!=(const TRVString& a, const TRVString& b)
{
    return a.compare(b) != 0;
}

// Byte order, so TRVString can key ordered containers.
inline bool operator<(const TRVString& a, const TRVString& b)
{
    // Equality uses the same compare, so keys that an ordered container treats as equivalent are
    // the ones operator== calls equal.
    return a.compare(b) < 0;
}

inline std::ostream& operator<<(std::ostream& os, const TRVString& s)
{
    return s.display(os);
}

#endif
