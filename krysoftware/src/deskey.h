// DES key bytes (FIPS 46): odd parity in every byte, and the four weak and
// twelve semi-weak keys of FIPS 74.
#ifndef KRYSOFTWARE_DESKEY_H
#define KRYSOFTWARE_DESKEY_H

class DESKey {
public:
    static const unsigned LENGTH = 8;
    static const unsigned WEAK_KEY_COUNT = 16;

    // Sets the low bit of each of the 8 bytes so that every byte has an odd
    // number of one bits.
    static void setOddParity(unsigned char* key);
    static bool hasOddParity(const unsigned char* key);
    // True for a weak or semi-weak key, compared in its odd-parity form.
    static bool isWeak(const unsigned char* key);
    // The table itself, for tests.
    static const unsigned char* weakKey(unsigned index);
};

#endif
