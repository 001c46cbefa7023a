// Key sizes from hostile bytes: the input is read as the parameters of a
// DSA key (Dss-Parms) and as a whole SubjectPublicKeyInfo and PrivateKeyInfo
// whose sizes are then asked under the DSA and the RSA identifier.  Every
// answer is a size or a TRVException, never a read past the input.
#include "privatekeyinfo.h"
#include "subjectpublickeyinfo.h"
#include "trvasnoid.h"
#include "trvexception.h"
#include "trvkryutility.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class Call>
void quietly(Call call)
{
    try {
        call();
    } catch (const TRVException&) {
    }
}

template <size_t N>
void setOID(AlgorithmIdentifier& algorithm, const TRVASNOID::arc_t (&arcs)[N])
{
    algorithm.algorithm.set_value(arcs, N);
}

void parametersOfDSAKeys(const uint8_t* data, size_t size)
{
    SubjectPublicKeyInfo spki;
    PrivateKeyInfo pki(ASN_SENSITIVE);
    setOID(spki.algorithm, TRVASNOID::VALUE_DSA);
    setOID(pki.privateKeyAlgorithm, TRVASNOID::VALUE_DSA);
    r_buffer_t in(data, size);
    if (spki.algorithm.parameters.read(in) != 0)
        return;
    in = r_buffer_t(data, size);
    pki.privateKeyAlgorithm.parameters.read(in);
    quietly([&] { TRVKRYUtility::getPrimeBits_DSA(spki); });
    quietly([&] { TRVKRYUtility::getPrimeBits_DSA(pki); });
}

TRVKRYKey converted(const SubjectPublicKeyInfo& key)
{
    return TRVKRYUtility::convertPublicKey(key);
}

TRVKRYKey converted(const PrivateKeyInfo& key)
{
    return TRVKRYUtility::convertPrivateKey(key);
}

template <class Key>
void wholeKey(const uint8_t* data, size_t size, AlgorithmIdentifier Key::*algorithm)
{
    Key key(ASN_SENSITIVE);
    r_buffer_t in(data, size);
    if (key.read(in) != 0)
        return;
    setOID(key.*algorithm, TRVASNOID::VALUE_DSA);
    quietly([&] { TRVKRYUtility::getPrimeBits_DSA(key); });
    quietly([&] { TRVKRYUtility::getKeySizeInBits(converted(key)); });
    setOID(key.*algorithm, TRVASNOID::VALUE_RSA);
    quietly([&] { TRVKRYUtility::getModulusBits_RSA(key); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parametersOfDSAKeys(data, size);
    wholeKey<SubjectPublicKeyInfo>(data, size, &SubjectPublicKeyInfo::algorithm);
    wholeKey<PrivateKeyInfo>(data, size, &PrivateKeyInfo::privateKeyAlgorithm);
    return 0;
}
