// Bulk cipher contexts: one per direction of a connection, holding a secret
// key and an 8-byte IV.  The first use makes and initialises one encryption
// or decryption object from the key context's factory; every later record
// goes through the same object, so CBC chaining and the RC4 key stream run
// on from record to record.  Calls never pad: each returns exactly as many
// bytes as it was given.
#ifndef SSLDES_H
#define SSLDES_H

#include <cstdint>

struct TRVContext;
class TRVKRYAlgorithm;
class TRVKRYKey;
struct SSLState;

// Bulk cipher values of a cipher spec.
enum : int {
    SSL_BULK_NONE = 0,
    SSL_BULK_RC4 = 1,
    SSL_BULK_RC2_CBC = 2,
    SSL_BULK_DES_CBC = 3,
    SSL_BULK_DES3_CBC = 4,
};

// Allocated with trv_malloc and zeroed.
struct SSL_C_Context {
    TRVKRYAlgorithm* algorithm;  // owned; null until the first use
    TRVKRYKey* key;              // owned secret key; its algorithm is set at the first use
    unsigned char iv[8];         // zero when none was given
    int32_t algorithmCreated;    // 1 once algorithm is made and initialised
};

// A context over the key bytes and, when ivLength is not 0, 8 IV bytes
// (ivLength is 0 or 8); null when it cannot be allocated, with nothing left
// allocated.
SSL_C_Context* SSL_C_Create_Context(SSLState* state, const unsigned char* key, unsigned int keyLength,
                                    const unsigned char* iv, unsigned int ivLength);

// Deletes the algorithm object and the key (which wipes the key bytes),
// zeroes the record and frees it.  A null context is ignored.
void SSL_C_Destroy_Context(SSLState* state, SSL_C_Context* context);

// 0 or a negative engine code.  Input and output may be the same buffer.
// Bulk cipher SSL_BULK_NONE leaves the data as it is.
int SSL_C_commonEncrypt(const TRVContext* keyContext, int bulkCipher, SSL_C_Context* context, unsigned int length,
                        const unsigned char* input, unsigned char* output);
int SSL_C_commonDecrypt(const TRVContext* keyContext, int bulkCipher, SSL_C_Context* context, unsigned int length,
                        const unsigned char* input, unsigned char* output);

// Hooks around every RSA operation of the handshakes and at start-up; each
// is traced and does nothing else.  A non-zero result of the first would
// make its caller skip the RSA operation and fail with it.
int SSL_C_requestCSSMExemption(SSLState* state, int number);
int SSL_C_unsetCSSMExemption();
void SSL_crypto_init();

#endif
