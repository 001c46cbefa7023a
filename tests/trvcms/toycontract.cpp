/*
 * Supplies the toy provider's factory, fixed DES material and algorithm makers to the contract
 * suites. A maker only remembers its padding, and the algorithm is built when a suite calls it
 * with a factory, so the same maker can be run against different factories.
 */
#include "toycontract.h"

#include "toykryfactory.h"

namespace toycontract {

const TRVKRYAlgorithmFactory* toy()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static toykry::ToyFactory factory;
    return &factory;
}

const Bytes& desKeyBytes()
{
    static const Bytes key = fromHex("0123456789abcdef");
    return key;
}

const Bytes& desIv()
{
    static const Bytes iv = fromHex("1234567890abcdef");
    return iv;
}

TRVKRYKey secretKey(const Bytes& bytes)
{
    return TRVKRYKey(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES, TRVKRYKey::FORMAT_CLEAR_BUFFER, view(bytes));
}

Maker<TRVKRYEncryptionAlgorithm> desEncryption(int padding)
{
    return [padding](const TRVKRYAlgorithmFactory& f) {
        return f.make_DESCBCIV8_EncryptionAlgorithm(secretKey(desKeyBytes()), view(desIv()), padding);
    };
}

Maker<TRVKRYDecryptionAlgorithm> desDecryption(int padding)
{
    return [padding](const TRVKRYAlgorithmFactory& f) {
        return f.make_DESCBCIV8_DecryptionAlgorithm(secretKey(desKeyBytes()), view(desIv()), padding, nullptr);
    };
}

TRVKRYKey signingKey()
{
    Bytes blob = fromText("toy signing key");
    return TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER,
                     view(blob));
}

} // namespace toycontract
