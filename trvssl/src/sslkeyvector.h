// TRVKeyVector: the key records of a key context, by index in database
// order.  Slots are filled in ascending order, at most one past the last;
// the vector owns every record put into a slot.
#ifndef SSLKEYVECTOR_H
#define SSLKEYVECTOR_H

class TRVKeyRecord;

class TRVKeyVector {
public:
    TRVKeyVector(int capacity, int growBy);
    ~TRVKeyVector();
    TRVKeyVector(const TRVKeyVector&) = delete;
    TRVKeyVector& operator=(const TRVKeyVector&) = delete;

    // The slot of a non-negative index, growing the vector when the index
    // is past its capacity.
    TRVKeyRecord** at(int index);
    TRVKeyRecord** expand(int index);
    // The record of a slot, null for an empty slot or an index outside.
    TRVKeyRecord* get(int index) const { return index >= 0 && index < capacity ? records[index] : nullptr; }

    int getCapacity() const { return capacity; }

private:
    int capacity;
    int growBy;
    TRVKeyRecord** records;
};

#endif
