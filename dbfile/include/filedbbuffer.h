/*
 * FileDBBuffer: a byte buffer of one fixed capacity (a slot length) with a
 * read/write position.  put appends big-endian integers and length-prefixed
 * byte strings at the position; get reads them back, never past the bytes
 * used so far.  A failed get or put raises 571002 and changes nothing.
 *
 * The whole capacity is the buffer_t's content, so a slot image is always
 * hashed and written as L bytes, its unused tail zero.
 */
#ifndef FILEDBBUFFER_H
#define FILEDBBUFFER_H

#include "asn_buffer.h"
#include "trvbuffer.h"

#include <cstdint>

class FileDBBinaryFile;

class FileDBBuffer : public buffer_t {
public:
    // A capacity that cannot be had raises std::bad_alloc.
    explicit FileDBBuffer(uint32_t capacity);
    ~FileDBBuffer() override;

    // Every byte zero, nothing used, position 0.
    void reset() override;

    void setPosition(uint32_t position);
    // n bytes of the file at the position.
    void read(FileDBBinaryFile& file, uint32_t n);
    // The n bytes at the position, counted as used, for the caller to fill.
    unsigned char* claim(uint32_t n);
    // Nothing kept: the first n bytes, counted as used, for the caller to
    // fill, the rest zero, the position after them.  A slot read whole
    // (n the capacity) is not zeroed first, since every byte is overwritten.
    unsigned char* refill(uint32_t n);

    void get(unsigned char* bytes, uint32_t n);
    void get(TRVBuffer& value);
    // A length-prefixed value in place: its n bytes, valid while the
    // buffer is unchanged.
    const unsigned char* getInPlace(uint32_t& n);
    void get(uint8_t& value);
    void get(uint16_t& value);
    void get(uint32_t& value);

    void put(const unsigned char* bytes, uint32_t n);
    void put(const TRVBuffer& value);
    void put(uint8_t value);
    void put(uint16_t value);
    void put(uint32_t value);

    uint32_t getPosition() const { return m_position; }
    uint32_t getDataLength() const { return m_used; }
    uint32_t getCapacity() const { return m_capacity; }
    // Writable bytes: the whole capacity counts as written from here on.
    unsigned char* bytes()
    {
        m_dirty = m_capacity;
        return storage;
    }
    const unsigned char* bytes() const { return storage; }
    // The whole capacity as a view.
    r_buffer_t view() const { return r_buffer_t(storage, m_capacity); }

private:
    FileDBBuffer(const FileDBBuffer&) = delete;
    FileDBBuffer& operator=(const FileDBBuffer&) = delete;

    void checkRoom(uint32_t n) const;
    void checkUsed(uint32_t n) const;
    void advance(uint32_t n);

    uint32_t m_capacity;
    uint32_t m_used;
    uint32_t m_position;
    // Every byte from here on is zero: a reset clears only those before
    // it, the bytes the last slot image wrote.
    uint32_t m_dirty;
};

#endif
