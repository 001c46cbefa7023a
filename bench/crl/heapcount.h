/*
 * Peak heap counting for the benchmark: the executable supplies malloc and
 * its relatives (wrapping the C library's own), so every allocation of the
 * toolkit, of its ASN.1 memory hooks and of OpenSSL is seen.  Counting is
 * off except inside a HeapPeak's lifetime, so timed loops pay one branch.
 */
#ifndef BENCH_HEAPCOUNT_H
#define BENCH_HEAPCOUNT_H

#include <cstddef>

class HeapPeak {
public:
    HeapPeak();
    ~HeapPeak();
    // The most bytes held at once beyond what was held at construction.
    size_t peak() const;
};

#endif
