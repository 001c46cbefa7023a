/*
 * TRVOwnership: whether a container deletes what it holds.  Only the value
 * OWNERSHIP_OWNED (1) means owning; every other value, including ones cast
 * from other numbers, means the container only refers to its elements.
 */
#ifndef TRVOWNERSHIP_H
#define TRVOWNERSHIP_H

enum TRVOwnership : unsigned char {
    OWNERSHIP_NOT_OWNED = 0,
    OWNERSHIP_OWNED = 1
};

#endif
