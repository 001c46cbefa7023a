/*
 * Memory functions and sensitivity of the ASN.1 runtime's buffers.
 *
 * A memory_funcs_t record routes a buffer's allocations: to four plain
 * functions, to four functions that take a context word, or (both flags
 * zero) to the C library.  Each buffer holds a copy of its record, or
 * borrows one that outlives it.
 */
#ifndef ASN_MEMORY_H
#define ASN_MEMORY_H

#include <cstddef>
#include <cstdint>

// 0 ordinary data, 1 sensitive: storage is zeroed before it is released and
// is never grown in place.
enum security_t : unsigned char { ASN_ORDINARY = 0, ASN_SENSITIVE = 1 };

struct memory_funcs_t {
    typedef void* (*malloc_fn)(unsigned long size);
    typedef void (*free_fn)(void* block);
    typedef void* (*realloc_fn)(void* block, unsigned long size);
    typedef void* (*calloc_fn)(unsigned long count, unsigned long size);
    typedef void* (*ctx_malloc_fn)(void* context, unsigned long size);
    typedef void (*ctx_free_fn)(void* context, void* block);
    typedef void* (*ctx_realloc_fn)(void* context, void* block, unsigned long size);
    typedef void* (*ctx_calloc_fn)(void* context, unsigned long count, unsigned long size);

    int plain;
    malloc_fn plain_malloc;
    free_fn plain_free;
    realloc_fn plain_realloc;
    calloc_fn plain_calloc;
    int with_context;
    ctx_malloc_fn ctx_malloc;
    ctx_free_fn ctx_free;
    ctx_realloc_fn ctx_realloc;
    ctx_calloc_fn ctx_calloc;
    void* context;

    // The C library's allocator.
    constexpr memory_funcs_t()
        : plain(0), plain_malloc(nullptr), plain_free(nullptr), plain_realloc(nullptr),
          plain_calloc(nullptr), with_context(0), ctx_malloc(nullptr), ctx_free(nullptr),
          ctx_realloc(nullptr), ctx_calloc(nullptr), context(nullptr) {}

    constexpr memory_funcs_t(malloc_fn m, free_fn f, realloc_fn r, calloc_fn c)
        : plain(1), plain_malloc(m), plain_free(f), plain_realloc(r), plain_calloc(c),
          with_context(0), ctx_malloc(nullptr), ctx_free(nullptr), ctx_realloc(nullptr),
          ctx_calloc(nullptr), context(nullptr) {}

    constexpr memory_funcs_t(ctx_malloc_fn m, ctx_free_fn f, ctx_realloc_fn r, ctx_calloc_fn c,
                             void* ctx)
        : plain(0), plain_malloc(nullptr), plain_free(nullptr), plain_realloc(nullptr),
          plain_calloc(nullptr), with_context(1), ctx_malloc(m), ctx_free(f), ctx_realloc(r),
          ctx_calloc(c), context(ctx) {}

    void* malloc(unsigned long size) const;
    void free(void* block) const;
    void* realloc(void* block, unsigned long size) const;
    void* calloc(unsigned long count, unsigned long size) const;
};

// A buffer's own copy of its memory functions.  The C library's record,
// which nearly every buffer uses, is held as a null pointer; any other is
// copied to the heap, so a buffer is no wider for carrying one.  A holder
// may instead borrow a record that its owner keeps alive for as long as
// the holder lives (a block holding both the record and the buffer); the
// mark of a borrowed record is the pointer's low bit, and copies of such a
// holder own copies of the record.
class memory_funcs_holder_t {
public:
    struct borrowed_t {};
    static constexpr borrowed_t borrowed{};

    memory_funcs_holder_t() : m_bits(0) {}
    memory_funcs_holder_t(const memory_funcs_t& funcs)
        : m_bits(funcs.plain || funcs.with_context ? reinterpret_cast<std::uintptr_t>(own_copy(funcs)) : 0) {}
    memory_funcs_holder_t(const memory_funcs_t& record, borrowed_t)
        : m_bits(record.plain || record.with_context ? reinterpret_cast<std::uintptr_t>(&record) | BORROWED : 0) {}
    memory_funcs_holder_t(const memory_funcs_holder_t& other);
    memory_funcs_holder_t& operator=(const memory_funcs_holder_t& other);
    memory_funcs_holder_t& operator=(const memory_funcs_t& funcs);
    ~memory_funcs_holder_t()
    {
        if (owns_record())
            release();
    }

    const memory_funcs_t& get() const { return m_bits ? *record() : c_library; }
    bool is_c_library() const { return m_bits == 0; }
    operator const memory_funcs_t&() const { return get(); }
    // Changes the record in place (made private to this buffer first).
    memory_funcs_t* operator->();
    const memory_funcs_t* operator->() const { return &get(); }

    void* malloc(unsigned long size) const { return get().malloc(size); }
    void free(void* block) const { get().free(block); }
    void* realloc(void* block, unsigned long size) const { return get().realloc(block, size); }
    void* calloc(unsigned long count, unsigned long size) const { return get().calloc(count, size); }

private:
    static const std::uintptr_t BORROWED = 1;
    static const memory_funcs_t c_library;
    // A heap copy of a record that is not the C library's, or null.
    static memory_funcs_t* own_copy(const memory_funcs_t& funcs);
    void release();

    memory_funcs_t* record() const { return reinterpret_cast<memory_funcs_t*>(m_bits & ~BORROWED); }
    bool owns_record() const { return m_bits != 0 && (m_bits & BORROWED) == 0; }

    std::uintptr_t m_bits;   // 0: the C library; else a record, low bit set when borrowed
};

// The runtime's settable default record.  It starts as the C library's
// allocator (constant-initialised, so it is valid before any constructor
// runs); the core library's start-up assigns its trvasn_ functions to it.
// Buffers that are meant to follow the toolkit's allocator take their record
// from here; a buffer built without a record uses the C library.
extern memory_funcs_t asn_default_memory_funcs;

#endif
