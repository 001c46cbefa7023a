// Taking apart a signed public key and challenge (SPKAC, as browsers'
// key generation sends it): the public key, the challenge and the
// signature bytes.  The signature is not checked here.
#include "trvkmcreate.h"

#include "trvkmguard.h"
#include "trvkmmalloccopy.h"

#include "trvasnsignedpublickeyandchallenge.h"
#include "trvasnutility.h"

namespace {

// Every output the caller asked for; reset() clears and frees them.
struct SpkacOutputs {
    // These are the caller's own pointers, so a write through them sets the caller's variables.
    // The struct is filled by position, so the order of the fields must match the initializer in
    // KMCMS_DecodeSignedPublicKeyAndChallenge.
    unsigned char** publicKey;
    unsigned int* publicKeyLength;
    char** challenge;
    unsigned char** signature;
    unsigned int* signatureLength;

    // A buffer counts as asked for only when its pointer and its length are both given. With one
    // of the two null, neither is written and the call can still succeed.
    bool wantsPublicKey() const { return publicKey != nullptr && publicKeyLength != nullptr; }
    bool wantsChallenge() const { return challenge != nullptr; }
    bool wantsSignature() const { return signature != nullptr && signatureLength != nullptr; }

    // Call it only after the wanted outputs were cleared: before that they hold whatever the
    // caller left in them, and that would be freed. Outputs not asked for are skipped, as their
    // pointers may be null.
    void reset()
    {
        if (wantsPublicKey()) {
            TRVKM_Free(*publicKey);
            *publicKey = nullptr;
            *publicKeyLength = 0;
        }
        if (wantsChallenge()) {
            TRVKM_Free(*challenge);
            *challenge = nullptr;
        }
        if (wantsSignature()) {
            TRVKM_Free(*signature);
            *signature = nullptr;
            *signatureLength = 0;
        }
    }
};

// Hands out a copy, because the source bytes belong to objects that end with the decoding; the
// caller owns the copy.
void handOut(const unsigned char* bytes, unsigned int length, unsigned char** data, unsigned int* dataLength)
{
    *data = KMCMS_MallocCopy(bytes, length);
    *dataLength = length;
}

void takeApart(const TRVASNSignedPublicKeyAndChallenge& spkac, SpkacOutputs& outputs)
{
    if (outputs.wantsPublicKey()) {
        // The key goes out as the DER encoding of the whole spki structure, not as bare key bits.
        const TRVBuffer der = TRVASNUtility::getDEREncoding(spkac.publicKeyAndChallenge.spki);
        handOut(der.getValue(), der.getLength(), outputs.publicKey, outputs.publicKeyLength);
    }
    if (outputs.wantsSignature()) {
        const unsigned char* bits = nullptr;
        unsigned long count = 0;
        KMCMS_CheckASN(spkac.signature.get_value(bits, count), __LINE__);
        // The count is in bits and the caller gets bytes: a signature of 2048 bits gives a length
        // of 256.
        handOut(bits, static_cast<unsigned int>(count / 8), outputs.signature, outputs.signatureLength);
    }
    if (outputs.wantsChallenge()) {
        buffer_t text;
        KMCMS_CheckASN(spkac.publicKeyAndChallenge.challenge.get_value_IA5(text), __LINE__);
        const TRVString challenge = KMCMS_GetAsString(text);
        *outputs.challenge = TRVKM_Strdup(challenge.c_str());
        // The challenge comes last, so the key and signature may already be handed out here. The
        // throw ends the guarded call, and reset() then frees them.
        if (*outputs.challenge == nullptr)
            throw int(TRVKM_ERR_MEMORY_ALLOCATE);
    }
}

}  // namespace

int KMCMS_DecodeSignedPublicKeyAndChallenge(const unsigned char* spkacData, unsigned int spkacDataLen,
                                            unsigned char** publicKeyData, unsigned int* publicKeyDataLen,
                                            char** challenge, unsigned char** signatureData,
                                            unsigned int* signatureDataLen)
{
    // Tested before any output is touched: on this return the caller's variables keep their old
    // values, while a later failure leaves the wanted ones null and 0.
    if (spkacData == nullptr || spkacDataLen == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    SpkacOutputs outputs {publicKeyData, publicKeyDataLen, challenge, signatureData, signatureDataLen};
    // Cleared first, so that reset() frees only what this call made.
    if (outputs.wantsPublicKey()) {
        *publicKeyData = nullptr;
        *publicKeyDataLen = 0;
    }
    if (outputs.wantsChallenge())
        *challenge = nullptr;
    if (outputs.wantsSignature()) {
        *signatureData = nullptr;
        *signatureDataLen = 0;
    }
    const int rc = KMCMS_Guarded([&] {
        TRVASNSignedPublicKeyAndChallenge spkac;
        // The whole structure is decoded before the first output is made, so input that fails to
        // decode has allocated nothing for the caller.
        TRVASNUtility::setDEREncoding(r_buffer_t(spkacData, spkacDataLen), spkac);
        takeApart(spkac, outputs);
        return 0;
    });
    if (rc != 0)
        outputs.reset();
    return rc;
}

int TRVKM_DecodeSignedPublicKeyAndChallenge(const unsigned char* spkacData, unsigned int spkacDataLen,
                                            unsigned char** publicKeyData, unsigned int* publicKeyDataLen,
                                            char** challenge, unsigned char** signatureData,
                                            unsigned int* signatureDataLen)
{
    return KMCMS_DecodeSignedPublicKeyAndChallenge(spkacData, spkacDataLen, publicKeyData, publicKeyDataLen,
                                                   challenge, signatureData, signatureDataLen);
}
