// The contract of signature/verification pairs.
#include "kryalgorithmcontractsteps.h"

namespace trvkry_contract {

namespace {

// Changes one bit, so the result differs from any non-empty input. The position wraps around the
// size, and empty bytes come back as they are, which also keeps the modulo from dividing by zero.
Bytes flipped(Bytes bytes, size_t at)
{
    if (!bytes.empty())
        bytes[at % bytes.size()] ^= 0x01;
    return bytes;
}

// The pieces must not add up to more than data holds, as each one is copied out by offset.
bool verifyPieces(TRVKRYVerificationAlgorithm& verifier, const Bytes& data, const std::vector<size_t>& pieces,
                         const Bytes& signature)
{
    verifier.verifyDataInit();
    size_t offset = 0;
    for (size_t size : pieces) {
        Bytes piece(data.begin() + offset, data.begin() + offset + size);
        offset += size;
        verifier.verifyDataUpdate(view(piece));
    }
    return verifier.verifyDataFinal(view(signature));
}

} // namespace

void checkSignaturePair(TRVKRYSignatureAlgorithm& signer, TRVKRYVerificationAlgorithm& verifier,
                               const Bytes& data, bool deterministic, const Bytes* expected)
{
    checkIdentity(signer, "TRVKRYSignatureAlgorithm");
    checkIdentity(verifier, "TRVKRYVerificationAlgorithm");
    guarded("signing and verifying", [&] {
        // When signatures are not deterministic, expected is ignored and correctness rests on the
        // verifier alone.
        Bytes signature = deterministic ? checkStepsMatchOneShot<SignSteps>(signer, data, expected)
                                        : toBytes(signer.signData(view(data)));
        EXPECT_TRUE(verifier.verifyData(view(data), view(signature)));
        for (const auto& pieces : pieceSplits(data.size())) {
            EXPECT_TRUE(verifyPieces(verifier, data, pieces, signature)) << describe(pieces);
            Bytes pieceSignature = runPieces<SignSteps>(signer, data, pieces, nullptr);
            EXPECT_TRUE(verifier.verifyData(view(data), view(pieceSignature))) << describe(pieces) << " signed";
        }
        // An empty signature is cut by 0 bytes, as stepping back from its end would leave the
        // range.
        Bytes cut(signature.begin(), signature.end() - (signature.empty() ? 0 : 1));
        for (const Bytes& wrong : {flipped(signature, 0), flipped(signature, signature.size() / 2), cut, Bytes()}) {
            // Starting from false means a call that throws is reported once, by EXPECT_NO_THROW,
            // and the loop goes on to the next wrong signature.
            bool verdict = false;
            EXPECT_NO_THROW(verdict = verifier.verifyData(view(data), view(wrong))) << toHex(wrong);
            EXPECT_FALSE(verdict) << "wrong signature " << toHex(wrong);
        }
        EXPECT_FALSE(verifier.verifyData(view(concat(data, {0})), view(signature))) << "changed data";
        EXPECT_TRUE(verifier.verifyData(view(data), view(signature))) << "after the failures";
    });
}

} // namespace trvkry_contract
