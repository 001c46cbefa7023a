// The process-wide random generator of the software provider, made on first
// use and guarded by its own mutex.
#ifndef KRYSOFTWARE_RANDOMDATAGENUTILITY_H
#define KRYSOFTWARE_RANDOMDATAGENUTILITY_H

#include "bsafeutility.h"

class RandomGenerator;

class RandomDataGenUtility {
public:
    static void generateRandomData(void* buffer, unsigned length);
    static void updateSeed(const unsigned char* seed, unsigned length);
    // A kit random object for one operation (RSA padding, signatures, key
    // generation), seeded with 256 bytes of the process-wide generator.
    static BSAFEUtility::Algorithm getBSAFERandomDataGenAlgorithm();

    static RandomGenerator& processGenerator();
};

#endif
