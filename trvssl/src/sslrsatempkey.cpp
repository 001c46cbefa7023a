/*
 * Generates an RSA pair and prepares both halves. The SubjectPublicKeyInfo is decoded in two
 * stages, down to the modulus and exponent that appendParameter writes to publicParams; the
 * private key is kept both as a TRVKRYKey and decoded for raw use. ASN error codes become
 * exceptions through check().
 */
#include "sslrsatempkey.h"

#include "sslrsarawkey.h"

#include "rsapublickey.h"
#include "subjectpublickeyinfo.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvkryutility.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/sslkey";

void check(int code, int line)
{
    if (code != 0)
        throw TRVASNException(kSource, line, code, "RSA public key");
}

// Value bytes with the 2-byte length before them; a modulus drops the zero
// byte that only keeps its INTEGER positive.
void appendParameter(TRVBuffer& params, const asn_integer& value, bool dropSignByte)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    check(value.get_value(bytes, length), __LINE__);
    // A 512-bit modulus has its top bit set, so its INTEGER holds 65 bytes, 00 first; 64 go out,
    // behind the prefix 00 40.
    if (dropSignByte && length > 1 && bytes[0] == 0 && (bytes[1] & 0x80) != 0) {
        ++bytes;
        --length;
    }
    if (length > 0xFFFF)
        check(1, __LINE__);
    const unsigned char prefix[2] = {static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    params.append(2, prefix);
    params.append(static_cast<unsigned int>(length), bytes);
}

}  // namespace

TRVRSATempKeyPair::TRVRSATempKeyPair(const TRVKRYAlgorithmFactory* factory, int bits)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVRSATempKeyPair::TRVRSATempKeyPair(ctor)");
    const TRVKRYKeyPair pair = TRVKRYUtility::generateKeyPair_RSA(static_cast<unsigned int>(bits), factory);
    const TRVBuffer& spkiDER = pair.getPublicKey().getKeyBlob();
    SubjectPublicKeyInfo spki;
    TRVASNUtility::setDEREncoding(r_buffer_t(spkiDER.getValue(), spkiDER.getLength()), spki);
    const unsigned char* keyBytes = nullptr;
    unsigned long keyBits = 0;
    check(spki.subjectPublicKey.get_value(keyBytes, keyBits), __LINE__);
    RSAPublicKey publicKey;
    // The BIT STRING's length is in bits, rounded up to bytes here: 592 bits give 74.
    TRVASNUtility::setDEREncoding(r_buffer_t(keyBytes, (keyBits + 7) / 8), publicKey);
    appendParameter(publicParams, publicKey.modulus, true);
    appendParameter(publicParams, publicKey.publicExponent, false);
    privateKey = pair.getPrivateKey();
    // A key that does not decode raises nothing here; its modulusLength() is then 0.
    rawPrivateKey.reset(new SSLRsaRawKey(privateKey));
}

// Defined here because unique_ptr needs the complete SSLRsaRawKey to delete it.
TRVRSATempKeyPair::~TRVRSATempKeyPair() = default;
