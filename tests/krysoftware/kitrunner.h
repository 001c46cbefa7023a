// Runs whole operations through BSAFEUtility for the tests: the input goes
// in the given update pieces, the output is everything the kit wrote.
#ifndef TESTS_KRYSOFTWARE_KITRUNNER_H
#define TESTS_KRYSOFTWARE_KITRUNNER_H

#include "bsafeutility.h"
#include "vectorfile.h"

#include <vector>

namespace kitrunner {

Bytes digest(kit::AI type, const Bytes& data);

// A kit key of symmetric bytes (KI::Item) or of another key information.
BSAFEUtility::Key itemKey(const Bytes& key);
BSAFEUtility::Key encodedKey(kit::KI type, const Bytes& der);

// Encrypts or decrypts with the algorithm, feeding the input in pieces of
// the given sizes (the rest in one last piece).
Bytes cipher(const BSAFEUtility::Algorithm& algorithm, const BSAFEUtility::Key& key, bool encrypt,
             const Bytes& input, const std::vector<size_t>& pieces = {});

BSAFEUtility::Algorithm desCBC(const Bytes& iv, bool pad);
BSAFEUtility::Algorithm des3CBC(const Bytes& iv, bool pad);
BSAFEUtility::Algorithm rc2CBC(const Bytes& iv, unsigned effectiveBits, bool pad);
BSAFEUtility::Algorithm rc4();

Bytes encodeBase64(const Bytes& data);
Bytes decodeBase64(const Bytes& text, const std::vector<size_t>& pieces = {});

Bytes sign(kit::AI type, const BSAFEUtility::Key& privateKey, const Bytes& data);
bool verify(kit::AI type, const BSAFEUtility::Key& publicKey, const Bytes& data, const Bytes& signature);

// A new RSA key pair (public exponent 65537) in the two empty kit keys.
void generateRSAKeyPair(unsigned bits, const BSAFEUtility::Key& publicKey,
                        const BSAFEUtility::Key& privateKey);

// A fresh kit random object for operations that need one.
BSAFEUtility::Algorithm random();

} // namespace kitrunner

#endif
