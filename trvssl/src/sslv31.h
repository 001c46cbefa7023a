// The secrets of an SSL 3.0 or TLS 1.0 connection: master secret, Finished
// values, CertificateVerify hashes, the key block with its exportable
// variants, and the installation of the pending cipher spec in one
// direction.  SSL 3.0 uses the MD5/SHA-1 constructions of RFC 6101, TLS 1.0
// the PRF of RFC 2246; versionMinor chooses.  0 or a negative engine code.
#ifndef SSLV31_H
#define SSLV31_H

struct SSLCipherSpec;
struct SSLState;

// The key generator of the agreed version (SSL 3.0 ignores the label and
// yields at most 112 bytes).
int GenerateMasterKey(SSLState* state, const unsigned char* label, int labelLength, const unsigned char* secret,
                      int secretLength, const unsigned char* seed1, int seed1Length, const unsigned char* seed2,
                      int seed2Length, unsigned int outLength, unsigned char* out);
// Makes the session's master secret from the pre-master secret.
int MakeMasterSecret(SSLState* state, const unsigned char* preMasterSecret, int length);
// The Finished value of one side over the handshake so far: 36 bytes under
// SSL 3.0, 12 under TLS 1.0.
int MakeFinishMessage(SSLState* state, int senderIsServer, unsigned char* out, int* outLength);
// The 36 bytes a CertificateVerify signs: MD5 then SHA-1.
int MakeCertificateVerifyHash(SSLState* state, unsigned char* out);

// Derives the key block of spec into the state's keyBlock.
int MakeWriteKeys(SSLState* state, const SSLCipherSpec* spec);
int ProcessKeyBlock(SSLState* state, const unsigned char* block, int macSize, int keySize, int ivSize,
                    unsigned char exportClass);
int ProcessKeyBlockExport(SSLState* state, const unsigned char* block, int macSize, int keySize, int ivSize);
// Puts the pending spec in force for writing or reading; once both are,
// the key block is wiped and freed.
int UpdateWriteKey(SSLState* state);
int UpdateReadKey(SSLState* state);
// Wipes and frees the key block (nothing without one).
void SSL_DropKeyBlock(SSLState* state);

#endif
