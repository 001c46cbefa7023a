/*
 * PKCS11KRYRandomDataGenAlgorithm: random bytes from the token's generator,
 * drawn on the slot's session (opened first when none is open).  A token
 * without a generator raises 577912 rather than handing out bytes it did
 * not write.
 *
 * In a composite factory the software provider is attached before any
 * token and answers random-data requests first, so this generator is
 * reached only through a factory asked directly.
 */
#ifndef PKCS11KRYRANDOMDATAGENALGORITHM_H
#define PKCS11KRYRANDOMDATAGENALGORITHM_H

#include "pkcs11slothandle.h"
#include "trvkryrandomdatagenalgorithm.h"


class SlotManager;

class PKCS11KRYRandomDataGenAlgorithm : public TRVKRYRandomDataGenAlgorithm
{
public:
    // A seed, when given, goes to C_SeedRandom; a token that cannot be
    // seeded is not an error.
    PKCS11KRYRandomDataGenAlgorithm(const SlotManager& slot, const r_buffer_t* seed);
    ~PKCS11KRYRandomDataGenAlgorithm() override;

    TRV_DECLARE_IDENTITY();

    // 0 bytes make no token call.
    TRVBuffer generateRandomData(unsigned int length) override;
    void updateSeed(const r_buffer_t& seed) override;

private:
    PKCS11SlotHandle m_slot;
};

#endif
