// A connection's cipher suites: its lists from the configured cipher-spec
// strings checked against the library's allowed lists, the step-up lists of
// a server-gated re-handshake, and the choice against a peer's list.
#ifndef SSLCIPH_H
#define SSLCIPH_H

class SSLCipher;
struct SSLState;

// Builds the connection's lists.  For an enabled protocol a null or empty
// string stands for the allowed list, any other must pass
// ssl_ValidateCipherString; the string of a disabled protocol is taken as it
// is.  0, SSL_ERR_BAD_V3_CIPHER, SSL_ERR_BAD_V2_CIPHER, SSL_ERR_NO_MEMORY or
// the failure of vsl_get_cipher_info; on failure the state keeps no lists.
int ssl_InitCipherSuites(const char* v3Spec, const char* v2Spec, SSLState* state);

// 0 when every unit-character entry of given (unit 2 for V3, 1 for V2; lower
// case taken as upper) is an entry of allowed, none twice; else -1.
int ssl_ValidateCipherString(const char* allowed, const char* given, int unit);

// Replaces the lists by the V3 list "0A0504" followed by configuredV3
// (unchecked) and no V2 list, so that the re-handshake cannot fall back to
// SSL 2.0.  0, or the code of the failed construction.
int ssl_CreateStepUpCipherSuites(SSLState* state, const char* configuredV3);

void ssl_DeleteCipher(SSLCipher* cipher);

// The connection's lists and their lengths in bytes (null and 0 without).
const unsigned char* ssl_GetV2CipherSuite(const SSLState* state, unsigned int* length);
const unsigned char* ssl_GetV3CipherSuite(const SSLState* state, unsigned int* length);
const unsigned char* ssl_GetV3CipherSuiteInV2(const SSLState* state, unsigned int* length);

// The chosen entry inside the peer's list, or null: a two-byte V3 suite, the
// two-byte suite of a three-byte V2-format entry, a three-byte V2 kind.
const unsigned char* ssl_SelectV3Cipher(const SSLState* state, const unsigned char* peer, unsigned int length);
const unsigned char* ssl_SelectV3CipherFromV2(const SSLState* state, const unsigned char* peer, unsigned int length);
const unsigned char* ssl_SelectV2Cipher(const SSLState* state, const unsigned char* peer, unsigned int length);

// 1 when the two-byte suite is one of the list's whole two-byte entries.
int GetIsV3CipherIncluded(const unsigned char* suite, const unsigned char* list, unsigned int length);

#endif
