// The bridge through which the protocol engine reaches the core library:
// random bytes, peer and own RSA keys, own-key selection, Base64 and
// clean-up.  Every function returns 0 or an engine code (sslerr.h) and lets
// no exception out; on failure its outputs are left as they were.  Every
// crypto call names the context's algorithm factory.
//
// The functions that work on a connection take its engine state and use
// three of its fields: context (the TRVContext), ownKey (this side's
// TRVKeyRecord) and peerPublicKey (an owned TRVKRYKey).  Each is written
// once over those fields and once as a template over any engine state
// record that has them, so the bridge needs no definition of that record.
#ifndef SSLCMS_H
#define SSLCMS_H

#include "asn_buffer.h"
#include "sslerr.h"

#include <utility>

class TRVBuffer;
class TRVKeyRecord;
class TRVKRYKey;
struct TRVContext;

// Random bytes from the context's generator (the default factory's without
// a context); nothing is drawn for a null destination or a length of 0.
int RNG_ProtectedGenRanBytes(TRVContext* context, unsigned char* destination, int length);

// The subject public key of a DER certificate.
int cms_getCertPublicKey(const r_buffer_t& certificate, TRVKRYKey* out);
// An RSA public key (SubjectPublicKeyInfo) from big-endian modulus and
// exponent bytes; leading zero bytes go, a value that is empty or zero
// gives SSL_ERR_BAD_PARAMETER.
int cms_createPublicKey(const r_buffer_t& modulus, const r_buffer_t& exponent, TRVKRYKey* out);

// verified is 1 for a good MD5-with-RSA signature, 0 for any other; a bad
// signature is no failure.
int cms_verifyData_MD5WithRSA(TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data,
                              const r_buffer_t& signature, int* verified);
// PKCS #1 v1.5 encryption for the peer's key.  rollbackMarker ends the
// padding in eight 0x03 bytes: our SSL 2.0 client that also speaks SSL 3.0
// or TLS (RFC 2246 E.2).
int cms_encryptData_RSAPKCS(TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* out,
                            int rollbackMarker = 0);
// PKCS #1 v1.5 decryption with the given key; with a public key, the
// recovery of a block-type-1 signature block (any other block is refused).
int cms_decryptData_RSAPKCS(TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* out);

int cms_encodeData_BASE64(const r_buffer_t& in, TRVBuffer* out);
int cms_decodeData_BASE64(const r_buffer_t& in, TRVBuffer* out);

// Selects this side's key by label (null: the default key).  With
// checkValidity an unknown non-null label gives SSL_ERR_BAD_KEYFILE_LABEL,
// a key that could not be set up its code and one outside its validity
// SSL_ERR_BAD_DATE (ownKey is set in these last two cases).
int cms_setSSLInfo(const char* label, int checkValidity, TRVContext* context, TRVKeyRecord*& ownKey);
int cms_getMyPrivateKeySizeInBit(const TRVKeyRecord* ownKey, int* bits);
// out views the own chain in Certificate-message form (empty without a key).
int cms_getMyCertChain(const TRVKeyRecord* ownKey, r_buffer_t* out);
// Opens a key-exchange block with the own key, or with the context's
// temporary key.  A block that is no well-formed PKCS #1 block gives
// SSL_ERR_CRYPTO without a trace record or a path of its own, for the
// engine to hide; with refuseRollback (our SSL 2.0 server when SSL 3.0 or
// TLS is enabled) so does one whose padding ends in the rollback marker.
int cms_decryptDataWithPrivate_RSAPKCS(TRVContext* context, const TRVKeyRecord* ownKey, int useTemporaryKey,
                                       const r_buffer_t& in, TRVBuffer* out, int refuseRollback = 0);
// Opens an SSL 3.0 or TLS pre-master block with the own key, or with the
// context's temporary key, into kSSLPremasterLength bytes at premaster: the
// block's secret when the block is good and the secret starts with hello or
// alternative, else the fallback, chosen without a branch or trace record
// that depends on the block.  Gives a code only when a token fails or the
// key is unusable (premaster then the fallback, or unwritten for a code that
// came out of a raised failure).
int cms_decryptPremaster_RSAPKCS(TRVContext* context, const TRVKeyRecord* ownKey, int useTemporaryKey,
                                 const r_buffer_t& in, unsigned int hello, unsigned int alternative,
                                 const unsigned char* fallback, unsigned char* premaster);
// A PKCS #1 block-type-1 signature block of the raw bytes.
int cms_encryptDataWithPrivate_RSAPKCS(const TRVKeyRecord* ownKey, const r_buffer_t& in, TRVBuffer* out);
int cms_signDataWithPrivate_MD5WithRSA(const TRVKeyRecord* ownKey, const r_buffer_t& in, TRVBuffer* out);
// Deletes the peer's key; always 0.
int cms_cleanUp(TRVKRYKey*& peerPublicKey);

// Only engine states (records with these fields) take the template forms.
template <class State>
using SSLBridgeState = decltype(std::declval<State&>().context, std::declval<State&>().ownKey,
                                std::declval<State&>().peerPublicKey, void());

template <class State, class = SSLBridgeState<State> >
int cms_setSSLInfo(const char* label, int checkValidity, State* state)
{
    return cms_setSSLInfo(label, checkValidity, state->context, state->ownKey);
}

template <class State, class = SSLBridgeState<State> >
int cms_getMyPrivateKeySizeInBit(State* state, int* bits)
{
    return cms_getMyPrivateKeySizeInBit(state->ownKey, bits);
}

template <class State, class = SSLBridgeState<State> >
int cms_getMyCertChain(State* state, r_buffer_t* out)
{
    return cms_getMyCertChain(state->ownKey, out);
}

template <class State, class = SSLBridgeState<State> >
int cms_decryptDataWithPrivate_RSAPKCS(State* state, int useTemporaryKey, const r_buffer_t& in, TRVBuffer* out,
                                       int refuseRollback = 0)
{
    return cms_decryptDataWithPrivate_RSAPKCS(state->context, state->ownKey, useTemporaryKey, in, out,
                                              refuseRollback);
}

template <class State, class = SSLBridgeState<State> >
int cms_decryptPremaster_RSAPKCS(State* state, int useTemporaryKey, const r_buffer_t& in, unsigned int hello,
                                 unsigned int alternative, const unsigned char* fallback, unsigned char* premaster)
{
    return cms_decryptPremaster_RSAPKCS(state->context, state->ownKey, useTemporaryKey, in, hello, alternative,
                                        fallback, premaster);
}

template <class State, class = SSLBridgeState<State> >
int cms_encryptDataWithPrivate_RSAPKCS(State* state, const r_buffer_t& in, TRVBuffer* out)
{
    return cms_encryptDataWithPrivate_RSAPKCS(state->ownKey, in, out);
}

template <class State, class = SSLBridgeState<State> >
int cms_signDataWithPrivate_MD5WithRSA(State* state, const r_buffer_t& in, TRVBuffer* out)
{
    return cms_signDataWithPrivate_MD5WithRSA(state->ownKey, in, out);
}

template <class State, class = SSLBridgeState<State> >
int cms_cleanUp(State* state)
{
    return cms_cleanUp(state->peerPublicKey);
}

#endif
