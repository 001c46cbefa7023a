// The cryptographic wrappers of PKCS11Client: encryption, decryption,
// digests, signatures, verification and random numbers on the token.
#include "pkcs11client.h"

#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char kUnit[] = "pkcs11/src/pkcs11clientkrypto";

// The operation must be a string literal, since it is joined to its neighbours at compile time.
// The macro declares a local named scope, so it can be used once per block.
#define SCOPE(operation) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "PKCS11Client::" operation "()")

// Builds the record that goes with a Cryptoki call: its name, its error group and up to two result
// codes besides CKR_OK that count as answers. Leaving both at CKR_OK adds nothing to the tolerated
// set. The record holds the address of session, so the caller's variable must outlive it.
PKCS11Client::Call cryptoCall(const char* name, int group, CK_SESSION_HANDLE& session, CK_RV tolerated = CKR_OK,
                              CK_RV alsoTolerated = CKR_OK)
{
    return {name, group, &session, {tolerated, alsoTolerated}};
}

// This and the next four wrappers differ only in the error group, so a failure is reported under
// the kind of operation that hit it.
PKCS11Client::Call encryption(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_ENCRYPTION_FAILED, session);
}

PKCS11Client::Call decryption(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_DECRYPTION_FAILED, session);
}

PKCS11Client::Call digesting(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_DIGEST_FAILED, session);
}

PKCS11Client::Call signing(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_SIGNATURE_FAILED, session);
}

PKCS11Client::Call verification(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_VERIFICATION_FAILED, session);
}

// The verdict calls: a signature that does not verify is an answer.
PKCS11Client::Call verdict(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_VERIFICATION_FAILED, session, CKR_SIGNATURE_INVALID,
                      CKR_SIGNATURE_LEN_RANGE);
}

// A token without a generator, or one that takes no seed, is an answer too, so callers of
// seedRandom and generateRandom must look at the return value.
PKCS11Client::Call randomCall(const char* name, CK_SESSION_HANDLE& session)
{
    return cryptoCall(name, TRVPKCS11_ERR_RANDOMDATAGEN_FAILED, session, CKR_RANDOM_SEED_NOT_SUPPORTED,
                      CKR_RANDOM_NO_RNG);
}

// Cryptoki takes input as writable pointers but never writes them.  An
// empty input is passed as a valid pointer with length 0: some libraries
// refuse a null one.
CK_BYTE* inputBytes(const TRVBuffer& input)
{
    // Static, so the address stays valid after the return.
    static CK_BYTE none = 0;
    return input.getLength() != 0 ? const_cast<CK_BYTE*>(input.getValue()) : &none;
}

CK_ULONG inputLength(const TRVBuffer& input)
{
    return static_cast<CK_ULONG>(input.getLength());
}

// Room the token writes output into; wiped when it goes, since it may hold
// plain text or random key material.
struct Scratch
{
    // At least one byte, so that the fetching call never passes a null
    // pointer, which would only ask for the length again and leave the
    // operation active.
    explicit Scratch(CK_ULONG length) : bytes(length != 0 ? length : 1) {}
    // A plain memset on memory about to be freed may be optimised away; explicit_bzero is not. The
    // wipe also runs when an exception unwinds past the scratch.
    ~Scratch() { explicit_bzero(bytes.data(), bytes.size()); }
    // No copies, so the bytes stay in the one block that the destructor wipes.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Keep the size fixed after construction: growing would move the bytes and free the old block
    // unwiped.
    std::vector<CK_BYTE> bytes;
};

// Copies the first length bytes of scratch to output. The length must not exceed the scratch size,
// nor what an unsigned int can hold, since it is narrowed below.
void deliver(TRVBuffer& output, const Scratch& scratch, CK_ULONG length, bool secret)
{
    TRVBuffer result;
    // The mark goes on before the bytes do, so that secret data is not copied into an unmarked
    // result.
    if (secret)
        result.setSensitiveData();
    result.assign(static_cast<unsigned int>(length), scratch.bytes.data());
    // Output is replaced only once the result is complete; a throw above leaves it as it was.
    output = result;
}

} // namespace

// Runs a Cryptoki function that returns data, in two steps: a call with a null output pointer
// yields the length, then a second call fills a buffer of that size. The args are everything that
// precedes the output pointer in the function's signature, so their order must match it.
template <class Function, class... Args>
CK_RV PKCS11Client::fetchOutput(Function CK_FUNCTION_LIST::*entry, const Call& call, bool secret, TRVBuffer& output,
                                Args... args)
{
    requireLoaded();
    // Held over both steps, so that no other fetchOutput on this client comes between the length
    // query and the fetch.
    TRVMutexLocker lock(&m_mutex);
    CK_ULONG length = 0;
    // With a null output pointer the operation stays active and the input is not consumed, which
    // is why the same args can be passed again.
    invoke(entry, call, args..., static_cast<CK_BYTE*>(nullptr), &length);
    // Checked before allocating, and because deliver narrows the length to unsigned int.
    requireWithin(length, UINT32_MAX, call);
    Scratch scratch(length);
    // Offers the real buffer size, not the reported length: for a reported 0 the scratch has 1
    // byte, and 1 is passed.
    length = static_cast<CK_ULONG>(scratch.bytes.size());
    const CK_RV rv = invoke(entry, call, args..., scratch.bytes.data(), &length);
    // The second length is the one that counts, and it may be smaller. For an RSA decryption the
    // query may report 256 and the fetch 11; 11 is within 256, and just those 11 bytes are
    // delivered. A larger value would make deliver read past the scratch.
    requireWithin(length, scratch.bytes.size(), call);
    deliver(output, scratch, length, secret);
    return rv;
}

// Starts an encryption on the session, which encrypt, or encryptUpdate and encryptFinal, then
// carries on. There is no output to fetch, so it goes straight to invoke.
CK_RV PKCS11Client::encryptInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key)
{
    SCOPE("encryptInit");
    return invoke(&CK_FUNCTION_LIST::C_EncryptInit, encryption("C_EncryptInit", session), session, mechanism, key);
}

// Handles a whole message and ends the operation begun by encryptInit, so the next message needs a
// new init.
CK_RV PKCS11Client::encrypt(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output)
{
    SCOPE("encrypt");
    return fetchOutput(&CK_FUNCTION_LIST::C_Encrypt, encryption("C_Encrypt", session), false, output, session,
                       inputBytes(input), inputLength(input));
}

// Output need not match the input in length: a block cipher given 5 bytes of a 16-byte block may
// hold them back, and output is then empty.
CK_RV PKCS11Client::encryptUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output)
{
    SCOPE("encryptUpdate");
    return fetchOutput(&CK_FUNCTION_LIST::C_EncryptUpdate, encryption("C_EncryptUpdate", session), false, output,
                       session, inputBytes(input), inputLength(input));
}

// Takes no input, so the session is the only argument ahead of the output pointer. It delivers
// what the token still held back.
CK_RV PKCS11Client::encryptFinal(CK_SESSION_HANDLE& session, TRVBuffer& output)
{
    SCOPE("encryptFinal");
    return fetchOutput(&CK_FUNCTION_LIST::C_EncryptFinal, encryption("C_EncryptFinal", session), false, output,
                       session);
}

CK_RV PKCS11Client::decryptInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key)
{
    SCOPE("decryptInit");
    return invoke(&CK_FUNCTION_LIST::C_DecryptInit, decryption("C_DecryptInit", session), session, mechanism, key);
}

// Unlike encrypt, this passes true for secret, as do decryptUpdate and decryptFinal, because the
// result is plain text.
CK_RV PKCS11Client::decrypt(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output)
{
    SCOPE("decrypt");
    return fetchOutput(&CK_FUNCTION_LIST::C_Decrypt, decryption("C_Decrypt", session), true, output, session,
                       inputBytes(input), inputLength(input));
}

CK_RV PKCS11Client::decryptUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output)
{
    SCOPE("decryptUpdate");
    return fetchOutput(&CK_FUNCTION_LIST::C_DecryptUpdate, decryption("C_DecryptUpdate", session), true, output,
                       session, inputBytes(input), inputLength(input));
}

CK_RV PKCS11Client::decryptFinal(CK_SESSION_HANDLE& session, TRVBuffer& output)
{
    SCOPE("decryptFinal");
    return fetchOutput(&CK_FUNCTION_LIST::C_DecryptFinal, decryption("C_DecryptFinal", session), true, output,
                       session);
}

// A plain digest uses no key, hence no object handle here.
CK_RV PKCS11Client::digestInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism)
{
    SCOPE("digestInit");
    return invoke(&CK_FUNCTION_LIST::C_DigestInit, digesting("C_DigestInit", session), session, mechanism);
}

CK_RV PKCS11Client::digest(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output)
{
    SCOPE("digest");
    return fetchOutput(&CK_FUNCTION_LIST::C_Digest, digesting("C_Digest", session), false, output, session,
                       inputBytes(input), inputLength(input));
}

// Only feeds the token; the digest itself comes from digestFinal, so no two-step fetch is needed.
CK_RV PKCS11Client::digestUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input)
{
    SCOPE("digestUpdate");
    return invoke(&CK_FUNCTION_LIST::C_DigestUpdate, digesting("C_DigestUpdate", session), session,
                  inputBytes(input), inputLength(input));
}

CK_RV PKCS11Client::digestFinal(CK_SESSION_HANDLE& session, TRVBuffer& output)
{
    SCOPE("digestFinal");
    return fetchOutput(&CK_FUNCTION_LIST::C_DigestFinal, digesting("C_DigestFinal", session), false, output,
                       session);
}

CK_RV PKCS11Client::signInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key)
{
    SCOPE("signInit");
    return invoke(&CK_FUNCTION_LIST::C_SignInit, signing("C_SignInit", session), session, mechanism, key);
}

CK_RV PKCS11Client::sign(CK_SESSION_HANDLE& session, const TRVBuffer& input, TRVBuffer& output)
{
    SCOPE("sign");
    return fetchOutput(&CK_FUNCTION_LIST::C_Sign, signing("C_Sign", session), false, output, session,
                       inputBytes(input), inputLength(input));
}

CK_RV PKCS11Client::signUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& input)
{
    SCOPE("signUpdate");
    return invoke(&CK_FUNCTION_LIST::C_SignUpdate, signing("C_SignUpdate", session), session, inputBytes(input),
                  inputLength(input));
}

CK_RV PKCS11Client::signFinal(CK_SESSION_HANDLE& session, TRVBuffer& output)
{
    SCOPE("signFinal");
    return fetchOutput(&CK_FUNCTION_LIST::C_SignFinal, signing("C_SignFinal", session), false, output, session);
}

CK_RV PKCS11Client::verifyInit(CK_SESSION_HANDLE& session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key)
{
    SCOPE("verifyInit");
    return invoke(&CK_FUNCTION_LIST::C_VerifyInit, verification("C_VerifyInit", session), session, mechanism, key);
}

// The answer is the return value: CKR_OK for a match, CKR_SIGNATURE_INVALID or
// CKR_SIGNATURE_LEN_RANGE for a mismatch. A caller that only watches for exceptions would take a
// bad signature for a good one.
CK_RV PKCS11Client::verify(CK_SESSION_HANDLE& session, const TRVBuffer& data, const TRVBuffer& signature)
{
    SCOPE("verify");
    return invoke(&CK_FUNCTION_LIST::C_Verify, verdict("C_Verify", session), session, inputBytes(data),
                  inputLength(data), inputBytes(signature), inputLength(signature));
}

// No verdict is due yet, so the call record tolerates no extra code; verifyFinal is where a
// mismatch can come back as an answer.
CK_RV PKCS11Client::verifyUpdate(CK_SESSION_HANDLE& session, const TRVBuffer& data)
{
    SCOPE("verifyUpdate");
    return invoke(&CK_FUNCTION_LIST::C_VerifyUpdate, verification("C_VerifyUpdate", session), session,
                  inputBytes(data), inputLength(data));
}

CK_RV PKCS11Client::verifyFinal(CK_SESSION_HANDLE& session, const TRVBuffer& signature)
{
    SCOPE("verifyFinal");
    return invoke(&CK_FUNCTION_LIST::C_VerifyFinal, verdict("C_VerifyFinal", session), session,
                  inputBytes(signature), inputLength(signature));
}

CK_RV PKCS11Client::seedRandom(CK_SESSION_HANDLE& session, const TRVBuffer& seed)
{
    SCOPE("seedRandom");
    return invoke(&CK_FUNCTION_LIST::C_SeedRandom, randomCall("C_SeedRandom", session), session, inputBytes(seed),
                  inputLength(seed));
}

// The length of buffer on entry is the number of bytes wanted, and its content is not read: a
// 16-byte buffer comes back holding 16 random bytes.
CK_RV PKCS11Client::generateRandom(CK_SESSION_HANDLE& session, TRVBuffer& buffer)
{
    SCOPE("generateRandom");
    const CK_ULONG length = inputLength(buffer);
    Scratch scratch(length);
    const CK_RV rv = invoke(&CK_FUNCTION_LIST::C_GenerateRandom, randomCall("C_GenerateRandom", session), session,
                            scratch.bytes.data(), length);
    // On a tolerated code there are no random bytes to hand over, so buffer keeps its old content
    // and the caller must check the result before using it.
    if (rv == CKR_OK)
        deliver(buffer, scratch, length, true);
    return rv;
}
