// The contract of random data and of secret-key and key-pair generators.
#include "kryalgorithmcontractsteps.h"

namespace trvkry_contract {

// Nothing here runs under guarded, so an exception from the generator ends the whole check.
void checkRandom(TRVKRYRandomDataGenAlgorithm& random)
{
    checkIdentity(random, "TRVKRYRandomDataGenAlgorithm");
    EXPECT_EQ(random.generateRandomData(0).getLength(), 0u);
    for (unsigned length : {1u, 8u, 100u}) {
        EXPECT_EQ(random.generateRandomData(length).getLength(), length);
    }
    // The seed is fixed, but both draws come after the one updateSeed call: the second must move
    // on from the first, not repeat it.
    Bytes seed = counting(32);
    random.updateSeed(view(seed));
    EXPECT_NE(toHex(toBytes(random.generateRandomData(32))), toHex(toBytes(random.generateRandomData(32))));
}

void checkSecretKeyGen(TRVKRYSecretKeyGenAlgorithm& generator, const SecretKeyShape& shape)
{
    checkIdentity(generator, "TRVKRYSecretKeyGenAlgorithm");
    TRVKRYKey key = generator.generateKey();
    EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_SECRET);
    EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_CLEAR_BUFFER);
    EXPECT_EQ(key.getAlgorithm(), shape.algorithm);
    EXPECT_EQ(key.getKeyBlob().getLength(), shape.keyLength);
    // Length 0 asks for the generator's own vector length, which has to be shape.ivLength.
    TRVBuffer iv = generator.generateInitVector(0);
    EXPECT_EQ(iv.getLength(), shape.ivLength);
    // The second key is drawn after a vector was made, so a derived key must not depend on the
    // calls that came before it.
    Bytes again = toBytes(generator.generateKey().getKeyBlob());
    if (shape.derived) {
        EXPECT_EQ(toHex(again), toHex(toBytes(key.getKeyBlob()))) << "derived keys repeat";
        EXPECT_EQ(toHex(toBytes(generator.generateInitVector(0))), toHex(toBytes(iv))) << "derived vectors repeat";
    } else {
        // Only fresh generators are also asked for an explicit vector length; 16 must then be
        // honoured whatever shape.ivLength is.
        EXPECT_NE(toHex(again), toHex(toBytes(key.getKeyBlob()))) << "fresh keys differ";
        EXPECT_EQ(generator.generateInitVector(16).getLength(), 16u);
    }
}

void checkKeyPairGen(TRVKRYPublicKeyGenAlgorithm& generator, TRVKRYKey::Algorithm algorithm)
{
    checkIdentity(generator, "TRVKRYPublicKeyGenAlgorithm");
    // The pair is kept in a local to the end of the function because pub and priv may refer into
    // it.
    TRVKRYKeyPair pair = generator.generateKeyPair();
    const TRVKRYKey& pub = pair.getPublicKey();
    const TRVKRYKey& priv = pair.getPrivateKey();
    EXPECT_EQ(pub.getType(), TRVKRYKey::TYPE_PUBLIC);
    EXPECT_EQ(pub.getFormat(), TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER);
    EXPECT_EQ(priv.getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ(priv.getFormat(), TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER);
    EXPECT_EQ(pub.getAlgorithm(), algorithm);
    EXPECT_EQ(priv.getAlgorithm(), algorithm);
    // The blobs only have to be non-empty; their DER content is not parsed here.
    EXPECT_NE(pub.getKeyBlob().getLength(), 0u);
    EXPECT_NE(priv.getKeyBlob().getLength(), 0u);
}

} // namespace trvkry_contract
