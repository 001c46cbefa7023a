// One field of a distinguished name's item as it is gathered from the
// name: the values of the field's type joined, " + " within an RDN and
// ", " between RDNs, or the first non-empty one where only printable text
// is asked for.  A value that cannot be converted ends the field; its
// failure is raised only when the field is handed out, so that a caller
// handing out fields in a fixed order raises exactly where converting
// field after field would have met it.  The text is built in the block
// handed out, so that a field of one value costs one allocation.
#ifndef TRVKMTAKENAPARTFIELD_H
#define TRVKMTAKENAPARTFIELD_H

#include <cstddef>
#include <exception>
#include <string_view>

class KMCMSTakenApartField {
public:
    KMCMSTakenApartField() = default;
    KMCMSTakenApartField(const KMCMSTakenApartField&) = delete;
    KMCMSTakenApartField& operator=(const KMCMSTakenApartField&) = delete;
    ~KMCMSTakenApartField();

    bool wantsMore() const { return !m_failure && !m_found; }

    // A value's text of the name's RDN number rdn, joined to those before.
    void join(const char* text, size_t length, int rdn);
    // What join puts before a value of RDN rdn where the text so far is
    // length characters and its last value was of RDN last (-1: none).
    static std::string_view separator(int rdn, int last, size_t length)
    {
        return rdn == last ? " + " : length != 0 ? ", " : "";
    }
    // A value's text where only the first non-empty one is kept.
    void keepFirst(const char* text, size_t length);
    // The value's conversion failed: the field takes no more values.
    void fail(std::exception_ptr failure) { m_failure = failure; }

    // The text in a block of its own (TRVKM_Free), null for none; raises
    // the value's failure.
    char* release();

private:
    // Room for length characters and the NUL.
    void reserve(size_t length);
    void append(const char* bytes, size_t length);

    char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    std::exception_ptr m_failure;
    int m_rdn = -1;
    bool m_found = false;
};

#endif
