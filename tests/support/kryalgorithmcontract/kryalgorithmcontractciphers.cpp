// The contract of encryption/decryption pairs.
#include "kryalgorithmcontractsteps.h"

namespace trvkry_contract {

namespace {

size_t expectedCipherLength(const CipherShape& shape, size_t plainLength)
{
    // The fixed size is tested first, so it wins over a block size or padding in the same shape.
    if (shape.fixedSize != 0)
        return shape.fixedSize;
    // Padding adds 1 to blockSize bytes, so even whole blocks grow by one: with blocks of 8, 5
    // bytes give 8 and 16 give 24.
    if (shape.blockSize != 0 && shape.padded)
        return (plainLength / shape.blockSize + 1) * shape.blockSize;
    return plainLength;
}

// Lengths the plain texts of a cipher's checks take.
std::vector<size_t> plainLengths(const CipherShape& shape)
{
    if (shape.fixedSize != 0)
        return {0, 1, 16};
    if (shape.blockSize == 0)
        return {0, 1, 5, 8, 33};
    std::vector<size_t> lengths;
    size_t b = shape.blockSize;
    // Padded, each length from 0 to 2 * b + 1 is tried (0 to 17 for blocks of 8), which covers
    // both sides of two block boundaries. Unpadded, the lengths stay multiples of the block.
    if (shape.padded)
        for (size_t n = 0; n <= 2 * b + 1; ++n)
            lengths.push_back(n);
    else
        lengths = {0, b, 2 * b, 5 * b};
    return lengths;
}

void checkCipherRoundTrip(TRVKRYEncryptionAlgorithm& enc, TRVKRYDecryptionAlgorithm& dec,
                                 const CipherShape& shape, const Bytes& plain)
{
    SCOPED_TRACE("plain text of " + std::to_string(plain.size()) + " bytes");
    Bytes cipher = shape.deterministic ? checkStepsMatchOneShot<EncryptSteps>(enc, plain, nullptr)
                                       : toBytes(enc.encryptData(view(plain)));
    EXPECT_EQ(cipher.size(), expectedCipherLength(shape, plain.size())) << "cipher text length";
    // Encrypting the same plain text twice may give different bytes here, so a cipher text made in
    // pieces is judged by decrypting it, not by comparing it with the one-shot.
    if (!shape.deterministic) {
        for (const auto& pieces : pieceSplits(plain.size())) {
            Bytes pieceCipher = runPieces<EncryptSteps>(enc, plain, pieces, nullptr);
            EXPECT_EQ(toHex(toBytes(dec.decryptData(view(pieceCipher)))), toHex(plain)) << describe(pieces);
        }
    }
    checkStepsMatchOneShot<DecryptSteps>(dec, cipher, &plain);
}

} // namespace

void checkCipherPair(TRVKRYEncryptionAlgorithm& enc, TRVKRYDecryptionAlgorithm& dec,
                            const CipherShape& shape, const Bytes& plain, const Bytes* cipher)
{
    checkIdentity(enc, "TRVKRYEncryptionAlgorithm");
    checkIdentity(dec, "TRVKRYDecryptionAlgorithm");
    EXPECT_EQ(enc.getKeyRecoveryBlock(), nullptr);
    // Pass null for a cipher that is not deterministic, since fresh output is compared with the
    // vector.
    if (cipher != nullptr) {
        guarded("known answer", [&] {
            EXPECT_EQ(toHex(toBytes(enc.encryptData(view(plain)))), toHex(*cipher)) << "known answer";
            checkStepsMatchOneShot<DecryptSteps>(dec, *cipher, &plain);
        });
    }
    guarded("round trip of the case's plain text", [&] { checkCipherRoundTrip(enc, dec, shape, plain); });
    // Each length is a stage of its own, so an exception at one still lets the rest run.
    for (size_t length : plainLengths(shape)) {
        guarded("round trip of " + std::to_string(length) + " bytes",
                [&] { checkCipherRoundTrip(enc, dec, shape, counting(length)); });
    }
}

} // namespace trvkry_contract
