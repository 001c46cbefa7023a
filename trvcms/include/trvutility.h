/*
 * TRVUtility: static helpers shared by every library: the symbolic names of
 * error codes and the decimal texts used in composed messages.
 */
#ifndef TRVUTILITY_H
#define TRVUTILITY_H

#include "trvbase.h"
#include "trverrorcodes.h"
#include "trvstring.h"

class TRV_EXPORT TRVUtility {
public:
    TRVUtility() {}
    ~TRVUtility() {}

    // The code's symbolic name; the decimal text for a code no family holds.
    static TRVString getErrorString(int code);

    // A char is formatted as its code, 0 to 255.
    static TRVString numToString(char value);
    static TRVString numToString(unsigned char value);
    static TRVString numToString(short value);
    static TRVString numToString(unsigned short value);
    static TRVString numToString(int value);
    static TRVString numToString(unsigned int value);
    static TRVString numToString(long value);
    static TRVString numToString(unsigned long value);
};

#endif
