// The toy provider's cases of the algorithm contract: its factory, a DES
// key and vector, and the makers the suites and the planted faults share.
#ifndef TOYCONTRACT_H
#define TOYCONTRACT_H

#include "kryalgorithmcontract.h"

namespace toycontract {

using namespace trvkry_contract;

// The toy factory that keeps the contract.
const TRVKRYAlgorithmFactory* toy();
const Bytes& desKeyBytes();
const Bytes& desIv();
TRVKRYKey secretKey(const Bytes& bytes);
// DES CBC under desKeyBytes() and desIv(), padded or not.
Maker<TRVKRYEncryptionAlgorithm> desEncryption(int padding);
Maker<TRVKRYDecryptionAlgorithm> desDecryption(int padding);
TRVKRYKey signingKey();

} // namespace toycontract

#endif
