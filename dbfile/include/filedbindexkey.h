/*
 * FileDBIndexKey: the bytes of one index key (a 20-byte digest or a label)
 * held by value, in place when they are short (every digest and most
 * labels), so that a table of many records costs its indexes no heap
 * block per key.
 */
#ifndef FILEDBINDEXKEY_H
#define FILEDBINDEXKEY_H

#include "trvbuffer.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class FileDBIndexKey {
public:
    FileDBIndexKey() = default;
    explicit FileDBIndexKey(const TRVBuffer& key) : FileDBIndexKey(key.getValue(), key.getLength()) {}
    FileDBIndexKey(const unsigned char* bytes, size_t n) : m_size(n)
    {
        if (n > INLINE) {
            m_heap.reset(new unsigned char[n]);
            std::memcpy(m_heap.get(), bytes, n);
        } else if (n > 0) {
            std::memcpy(m_inline.data(), bytes, n);
        }
    }
    FileDBIndexKey(const FileDBIndexKey& other) : FileDBIndexKey(other.data(), other.size()) {}
    FileDBIndexKey(FileDBIndexKey&& other) = default;
    FileDBIndexKey& operator=(const FileDBIndexKey& other)
    {
        if (this != &other)
            *this = FileDBIndexKey(other);
        return *this;
    }
    FileDBIndexKey& operator=(FileDBIndexKey&& other) = default;

    const unsigned char* data() const { return m_size > INLINE ? m_heap.get() : m_inline.data(); }
    size_t size() const { return m_size; }
    std::string_view view() const { return std::string_view(reinterpret_cast<const char*>(data()), m_size); }

    bool operator==(const FileDBIndexKey& other) const { return view() == other.view(); }
    bool operator!=(const FileDBIndexKey& other) const { return !(*this == other); }

    struct Hash {
        size_t operator()(const FileDBIndexKey& key) const { return std::hash<std::string_view>()(key.view()); }
    };

private:
    static const size_t INLINE = 24;
    size_t m_size = 0;
    std::array<unsigned char, INLINE> m_inline {};
    std::unique_ptr<unsigned char[]> m_heap;
};

#endif
