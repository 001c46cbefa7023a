/*
 * Peak heap counting for the benchmark, the decoder's memory tests and the
 * fuzz targets: the executable supplies malloc and its relatives (wrapping
 * the C library's own), or under AddressSanitizer installs the sanitizer's
 * allocation hooks, so every allocation of the toolkit, of its ASN.1 memory
 * hooks and of OpenSSL is seen.  Counting is off except inside a HeapPeak's
 * lifetime, so timed loops pay one branch.  One HeapPeak at a time, on one
 * thread.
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
