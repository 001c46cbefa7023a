/*
 * Keeps a growable array of owned record pointers, where a null slot is an empty one. A slot
 * address from at goes stale once a later call grows the array.
 */
#include "sslkeyvector.h"

#include "sslkey.h"

#include <algorithm>
#include <new>

TRVKeyVector::TRVKeyVector(int initialCapacity, int growth)
    : capacity(std::max(initialCapacity, 0)), growBy(std::max(growth, 1)), records(new TRVKeyRecord*[capacity]())
{
}

TRVKeyVector::~TRVKeyVector()
{
    for (int i = 0; i < capacity; ++i)
        delete records[i];
    delete[] records;
}

TRVKeyRecord** TRVKeyVector::at(int index)
{
    if (index < 0)
        throw std::bad_alloc();
    return index < capacity ? &records[index] : expand(index);
}

// Grows by whole steps until the index fits, so no index is ever past the
// slots returned.
TRVKeyRecord** TRVKeyVector::expand(int index)
{
    int newCapacity = capacity;
    // With capacity 4, a step of 4 and index 9, this goes 4, 8, 12. growBy is at least 1, so the
    // loop ends.
    while (newCapacity <= index)
        newCapacity += growBy;
    TRVKeyRecord** grown = new TRVKeyRecord*[newCapacity]();
    std::copy(records, records + capacity, grown);
    delete[] records;
    records = grown;
    capacity = newCapacity;
    return &records[index];
}
