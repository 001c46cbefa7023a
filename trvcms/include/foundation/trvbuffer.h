/*
 * TRVBuffer: the toolkit's byte string.  Copies share one reference-counted
 * representation that owns a buffer_t; a change builds a new representation,
 * so other holders keep the bytes they had, except that appending to a buffer
 * nobody shares grows its own storage (geometrically, so a run of appends
 * costs time linear in the bytes).  A buffer marked sensitive has its storage
 * zeroed before it is released, also storage it outgrows.
 */
#ifndef TRVBUFFER_H
#define TRVBUFFER_H

#include "asn_buffer.h"
#include "trvbase.h"

#include <iosfwd>

class TRVString;
class TRVBufferImpl;

class TRV_EXPORT TRVBuffer {
public:
    TRVBuffer();
    TRVBuffer(const TRVBuffer& other);
    TRVBuffer(unsigned int length, const unsigned char* bytes);
    explicit TRVBuffer(const r_buffer_t& view);
    // Adopts the buffer_t, which the TRVBuffer then deletes; null gives an empty buffer.
    explicit TRVBuffer(buffer_t* buffer);
    // Takes over the storage and written bytes of the buffer_t, which is left
    // empty; its security and memory functions come along.
    explicit TRVBuffer(buffer_t&& buffer);
    // The characters up to the first NUL, without a terminator.
    explicit TRVBuffer(const TRVString& text);
    ~TRVBuffer();

    const buffer_t& get() const;
    unsigned int getLength() const;
    const unsigned char* getValue() const;

    // Shorter buffers sort first; equal lengths compare as unsigned bytes.
    int compare(const TRVBuffer& other) const;
    int compare(unsigned int length, const unsigned char* bytes) const;

    TRVBuffer& operator=(const TRVBuffer& other);
    TRVBuffer& operator+=(const TRVBuffer& other);

    // Both leave the buffer unchanged when length is 0 or bytes is null.
    // Pointers into the buffer's bytes do not survive either.
    void assign(unsigned int length, const unsigned char* bytes);
    void append(unsigned int length, const unsigned char* bytes);
    void clear();

    // Marks the shared storage sensitive for every holder; assign and append
    // keep the mark, clear drops it.
    void setSensitiveData();

    std::ostream& dump(std::ostream& os) const;

private:
    void install(TRVBufferImpl* impl);

    TRVBufferImpl* m_impl;
};

inline bool operator==(const TRVBuffer& a, const TRVBuffer& b) { return a.compare(b) == 0; }
inline bool operator!=(const TRVBuffer& a, const TRVBuffer& b) { return a.compare(b) != 0; }
inline bool operator<(const TRVBuffer& a, const TRVBuffer& b) { return a.compare(b) < 0; }
inline bool operator>(const TRVBuffer& a, const TRVBuffer& b) { return a.compare(b) > 0; }
inline bool operator<=(const TRVBuffer& a, const TRVBuffer& b) { return a.compare(b) <= 0; }
inline bool operator>=(const TRVBuffer& a, const TRVBuffer& b) { return a.compare(b) >= 0; }

inline std::ostream& operator<<(std::ostream& os, const TRVBuffer& buffer) { return buffer.dump(os); }

#endif
