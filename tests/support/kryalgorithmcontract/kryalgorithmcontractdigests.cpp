// The contract of digests and of encoder/decoder pairs.
#include "kryalgorithmcontractsteps.h"

namespace trvkry_contract {

void checkDigest(TRVKRYDigestAlgorithm& alg, const Bytes& input, const Bytes* expected)
{
    checkIdentity(alg, "TRVKRYDigestAlgorithm");
    EXPECT_FALSE(alg.isKindOf("TRVKRYSignatureAlgorithm"));
    guarded("digest", [&] {
        Bytes digest = checkStepsMatchOneShot<DigestSteps>(alg, input, expected);
        EXPECT_FALSE(digest.empty());
        // The extra byte is a zero, so a digest that dropped trailing zeros would fail here.
        EXPECT_NE(toHex(toBytes(alg.digestData(view(concat(input, {0}))))), toHex(digest))
            << "one more byte must change the digest";
    });
}

void checkCoderPair(TRVKRYEncodeAlgorithm& encoder, TRVKRYDecodeAlgorithm& decoder, const Bytes& raw,
                           const Bytes* encoded)
{
    checkIdentity(encoder, "TRVKRYEncodeAlgorithm");
    checkIdentity(decoder, "TRVKRYDecodeAlgorithm");
    guarded("encoding and decoding", [&] {
        // The decoder is fed the encoder's one-shot output rather than the vector, so decoding is
        // checked even when encoded is null, and it must give back raw exactly, in one go and in
        // pieces.
        Bytes text = checkStepsMatchOneShot<EncodeSteps>(encoder, raw, encoded);
        checkStepsMatchOneShot<DecodeSteps>(decoder, text, &raw);
    });
}

} // namespace trvkry_contract
