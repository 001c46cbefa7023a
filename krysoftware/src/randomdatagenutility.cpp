/*
 * Gives the process one shared RandomGenerator, built on the first call to processGenerator(), and
 * forwards requests for bytes, seeding and per-operation generators to it.
 */
#include "randomdatagenutility.h"

#include "randomgenerator.h"

RandomGenerator& RandomDataGenUtility::processGenerator()
{
    static RandomGenerator generator;
    return generator;
}

void RandomDataGenUtility::generateRandomData(void* buffer, unsigned length)
{
    processGenerator().generateRandomData(buffer, length);
}

void RandomDataGenUtility::updateSeed(const unsigned char* seed, unsigned length)
{
    processGenerator().updateSeed(seed, length);
}

BSAFEUtility::Algorithm RandomDataGenUtility::getBSAFERandomDataGenAlgorithm()
{
    return processGenerator().makeOperationRandom();
}
