// One element inside an encoding this library has just written: its whole
// identifier-length-contents bytes, and the elements of its contents.  The
// converters copy an item's parts from the one encoding of its record
// rather than writing each part again; every part of a write is the write
// of that part, so the bytes are the same.
#ifndef TRVKMDERPART_H
#define TRVKMDERPART_H

#include "asn_buffer.h"

class KMCMSDERPart {
public:
    // The bytes must hold exactly one element; anything else raises.
    KMCMSDERPart(const unsigned char* bytes, unsigned long length);
    // No element: a place for children() to fill.
    KMCMSDERPart() : m_bytes(nullptr), m_length(0), m_header(0) {}

    const unsigned char* bytes() const { return m_bytes; }
    unsigned long length() const { return m_length; }
    // The first identifier octet.
    unsigned char identifier() const { return m_bytes[0]; }
    // The contents octets, without the identifier and length.
    const unsigned char* contentBytes() const { return m_bytes + m_header; }
    unsigned long contentLength() const { return m_length - m_header; }
    // The index'th element of the contents; raises where there is none.
    KMCMSDERPart child(unsigned int index) const;
    unsigned int childCount() const;
    // The elements of the contents in one walk, at most max of them into
    // out; gives how many there are in all.
    unsigned int children(KMCMSDERPart* out, unsigned int max) const;
    bool sameBytes(const KMCMSDERPart& other) const;
    // The elements of the contents one by one, without room for them all:
    // at starts at 0 and is moved past each element put in out; false
    // after the last.
    bool nextChild(unsigned long& at, KMCMSDERPart& out) const;

private:
    KMCMSDERPart(const unsigned char* bytes, unsigned long length, unsigned long header)
        : m_bytes(bytes), m_length(length), m_header(header)
    {
    }
    // The whole length of the element that starts at bytes, its header's
    // length in header; raises where it runs past the end.
    static unsigned long measure(const unsigned char* bytes, unsigned long available, unsigned long& header);

    const unsigned char* m_bytes;
    unsigned long m_length;
    unsigned long m_header;
};

#endif
