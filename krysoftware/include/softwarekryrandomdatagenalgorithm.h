// Random bytes from the provider's process-wide generator; the object keeps
// no state of its own.
#ifndef KRYSOFTWARE_SOFTWAREKRYRANDOMDATAGENALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYRANDOMDATAGENALGORITHM_H

#include "trvkryrandomdatagenalgorithm.h"

class SoftwareKRYRandomDataGenAlgorithm : public TRVKRYRandomDataGenAlgorithm {
public:
    // A seed, when given, is mixed into the process-wide generator first.
    explicit SoftwareKRYRandomDataGenAlgorithm(const r_buffer_t* seed = nullptr);
    ~SoftwareKRYRandomDataGenAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    // Length 0 gives an empty buffer without touching the generator.
    TRVBuffer generateRandomData(unsigned int length) override;
    void updateSeed(const r_buffer_t& seed) override;
};

#endif
