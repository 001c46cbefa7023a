/*
 * TRVUtility: static helpers shared by every library: the symbolic names of
 * error codes and the decimal texts used in composed messages.
 */
#ifndef TRVUTILITY_H
#define TRVUTILITY_H

#include "trvbase.h"
#include "trverrorcodes.h"
#include "trvstring.h"

class TRVBuffer;
class r_buffer_t;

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

    // Two lower-case digits per remaining byte of the view, no separators.
    static TRVString binaryToHexString(const r_buffer_t& bytes);
    // Half as many bytes as characters; an odd length raises 571002.
    static TRVBuffer hexStringToBinary(const TRVString& hexString);
    // Text needs no conversion on this platform: both return a copy.
    static TRVString hostStringToNetString(const TRVString& text);
    static TRVString netStringToHostString(const TRVString& text);
};

#endif
