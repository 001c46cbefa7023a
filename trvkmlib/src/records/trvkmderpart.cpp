/*
 * Finds the elements of an encoding in place, copying no contents: a part is a pointer into the
 * caller's buffer with its whole length and header length, so that buffer must outlive the parts
 * taken from it. Bounds are checked in measure, which child, children and nextChild apply to one
 * element after another, starting behind the parent's header. Contents are not examined until they
 * are walked, so a part can be built whose children then raise.
 */
#include "trvkmderpart.h"

#include "asn_codes.h"
#include "trvasnexception.h"
#include "trvkmguard.h"

#include <cstring>

namespace {

[[noreturn]] void raiseEncoding(int line)
{
    throw TRVASNException(TRVKM_CMS_SOURCE, line, ASN_INVALID_ENCODING, "");
}

}  // namespace

KMCMSDERPart::KMCMSDERPart(const unsigned char* bytes, unsigned long length) : m_bytes(bytes), m_length(0), m_header(0)
{
    m_length = measure(bytes, length, m_header);
    if (m_length != length)
        raiseEncoding(__LINE__);
}

unsigned long KMCMSDERPart::measure(const unsigned char* bytes, unsigned long available, unsigned long& header)
{
    unsigned long at = 1;
    if (available < 2)
        raiseEncoding(__LINE__);
    if ((bytes[0] & 0x1f) == 0x1f) {
        // Octets with the top bit set continue the tag, and the step after the loop passes the
        // last one. If the bytes run out first, at ends beyond available, which the next check
        // catches before the length is read.
        while (at < available && (bytes[at] & 0x80) != 0)
            ++at;
        ++at;
    }
    if (at >= available)
        raiseEncoding(__LINE__);
    unsigned long contents = bytes[at++];
    if (contents & 0x80) {
        const unsigned count = contents & 0x7f;
        // A write gives definite lengths that fit the buffer's own length.
        if (count == 0 || count > sizeof(unsigned long) || count > available - at)
            raiseEncoding(__LINE__);
        // Big-endian length octets: 30 82 01 00 gives count 2, contents 256, header 4 and a whole
        // length of 260.
        contents = 0;
        for (unsigned i = 0; i < count; ++i)
            contents = (contents << 8) | bytes[at++];
    }
    // Compared by subtraction, since at + contents could wrap for a huge length; at is no greater
    // than available here.
    if (contents > available - at)
        raiseEncoding(__LINE__);
    header = at;
    return at + contents;
}

KMCMSDERPart KMCMSDERPart::child(unsigned int index) const
{
    unsigned long at = m_header;
    for (;;) {
        if (at >= m_length)
            raiseEncoding(__LINE__);
        unsigned long header = 0;
        const unsigned long length = measure(m_bytes + at, m_length - at, header);
        if (index-- == 0)
            return KMCMSDERPart(m_bytes + at, length, header);
        at += length;
    }
}

unsigned int KMCMSDERPart::childCount() const
{
    return children(nullptr, 0);
}

unsigned int KMCMSDERPart::children(KMCMSDERPart* out, unsigned int max) const
{
    unsigned int count = 0;
    // Counting goes on after out is full, so a caller can tell from a result above max that
    // elements were left out.
    for (unsigned long at = m_header; at < m_length; ++count) {
        unsigned long header = 0;
        const unsigned long length = measure(m_bytes + at, m_length - at, header);
        if (count < max)
            out[count] = KMCMSDERPart(m_bytes + at, length, header);
        at += length;
    }
    return count;
}

bool KMCMSDERPart::nextChild(unsigned long& at, KMCMSDERPart& out) const
{
    if (at < m_header)
        at = m_header;
    if (at >= m_length)
        return false;
    const unsigned char* bytes = m_bytes + at;
    const unsigned long available = m_length - at;
    // Most elements of a name or a list have a one-octet tag and length.
    unsigned long header = 2, length = 0;
    // Gives what measure would: 13 02 55 53 has header 2 and length 4.
    if (available >= 2 && (bytes[0] & 0x1f) != 0x1f && bytes[1] < 0x80 && bytes[1] <= available - 2)
        length = 2 + bytes[1];
    else
        length = measure(bytes, available, header);
    out = KMCMSDERPart(bytes, length, header);
    at += length;
    return true;
}

bool KMCMSDERPart::sameBytes(const KMCMSDERPart& other) const
{
    return m_length == other.m_length && std::memcmp(m_bytes, other.m_bytes, m_length) == 0;
}
