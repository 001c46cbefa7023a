/*
 * Key rings: a key store in one file (".kyr"), password-sealed by MD5, read
 * and written so that key rings can be converted to key databases and back.
 * A key ring is a flat list of elements held in a _webdb_head.
 *
 * File (integers big-endian):
 *   0  "7H" 01 01, 4-byte signed expiry (seconds since 1970 UTC, 0 never),
 *      8-byte verifier = first 8 bytes of MD5(password, bytes 0-7)
 *   16 elements: a 16-byte block header (seven 2-byte block lengths, a flag
 *      byte, a reserved 0) followed by the seven blocks back to back
 *   .. 16 zero bytes (end marker)
 *   .. 16-byte MD5(password, every byte through the end marker)
 * The password enters both digests without its NUL; a null password adds
 * nothing.  An element body holds at most WEBDB_MAX_BODY bytes.
 *
 *   _webdb_head head = {};
 *   if (webdb_read(path, password, &head) == 0) {
 *       void* cursor = nullptr;
 *       while (_WEBDB* copy = webdb_getnext(head, &cursor)) { ...; webdb_freewebdb(copy); if (!cursor) break; }
 *       webdb_deletewholedb(head);
 *   }
 *
 * Results are 0 or a TRVKM_ERR_ code of trvkm.h.  Blocks, elements, nodes
 * and the head's password are TRVKM_Malloc memory; the opaque block, the
 * private key and the password are wiped before they are released.
 */
#ifndef TRVKMKEYRING_H
#define TRVKMKEYRING_H

#include "trvkm.h"
#include "trvkmdigest.h"

#include <cstdint>

class TRVASNCertificateContainer;

// The blocks of an element, in file order.
enum {
    WEBDB_LABEL = 0,         // text with its NUL
    WEBDB_SUBJECT = 1,       // DER of the subject Name
    WEBDB_OPAQUE = 2,        // carried through unchanged, sensitive
    WEBDB_PUBLIC_KEY = 3,    // DER of the SubjectPublicKeyInfo
    WEBDB_PRIVATE_KEY = 4,   // DER of a PKCS #8 EncryptedPrivateKeyInfo
    WEBDB_CERTIFICATES = 5,  // DER certificates back to back
    WEBDB_CRL = 6,           // DER of a CertificateList
    WEBDB_BLOCKS = 7
};

#define WEBDB_FLAG_TRUSTED 0x01
#define WEBDB_HEADER_SIZE 16
#define WEBDB_MAX_BODY 8000
// Digest types of V3_MD_Init.
#define WEBDB_MD2 1
#define WEBDB_MD5 2
#define WEBDB_SHA1 3

// One element: an absent block has a null pointer and length 0.
typedef struct _WEBDB {
    unsigned char* data[WEBDB_BLOCKS];
    unsigned int length[WEBDB_BLOCKS];
    unsigned char flags;
} _WEBDB;

typedef struct _webdb_element {
    _WEBDB* element;
    struct _webdb_element* next;
} _webdb_element;

// The key ring in memory: the list in file order, the password (owned
// copy or null) and the expiry.
typedef struct _webdb_head {
    _webdb_element* list;
    char* password;
    int32_t expiry;
} _webdb_head;

// The 16 bytes of a block header as they lie in the file.
typedef struct _webdb_block_header {
    unsigned char length[WEBDB_BLOCKS][2];
    unsigned char flags;
    unsigned char reserved;
} _webdb_block_header;

// The element I/O buffer.  Reading: limit = bytes read, position = next
// byte out.  Writing: limit = capacity (a block header and the largest
// body), position = bytes assembled.
typedef struct _sbuffer {
    unsigned int limit;
    unsigned int position;
    unsigned char data[WEBDB_HEADER_SIZE + WEBDB_MAX_BODY];
} _sbuffer;

// A running digest of one read or write.
typedef struct MDContextStr {
    trvkm_algorithm algorithm;
    int failed;  // an update failed: the digest comes out as zeros
} MDContextStr;

// Reading and writing.  On failure webdb_read leaves the head empty.  A
// write goes to a private temporary file beside path that replaces path
// only when complete (results 0 and 120); otherwise path is untouched.
// After a write that re-encrypted private keys to password, the elements
// hold the new keys and the head the new password.
TRVKM_EXPORT int webdb_read(const char* path, const char* password, _webdb_head* head);
TRVKM_EXPORT int webdb_write(const char* path, const char* password, _webdb_head* head);
// A non-null newPassword re-encrypts the private key from password to it.
TRVKM_EXPORT int webdb_fillin(_WEBDB* element, _webdb_block_header* header, _sbuffer* buffer, char* newPassword,
                              char* password);
TRVKM_EXPORT int webdb_fillout(_WEBDB* element, _sbuffer* buffer, const char* newPassword, const char* password);

// Element library.  Every element returned is a copy for the caller to
// release with webdb_freewebdb.
TRVKM_EXPORT int webdb_append_element(_webdb_element** list, _WEBDB* element);
TRVKM_EXPORT unsigned char* webdb_dupdata(const unsigned char* data, unsigned int length, int* error);
TRVKM_EXPORT _WEBDB* webdb_dupwebdb(const _WEBDB* element);
TRVKM_EXPORT void webdb_freewebdb(_WEBDB* element);
TRVKM_EXPORT void webdb_freeel(_webdb_element* node);
TRVKM_EXPORT void webdb_deletewholedb(_webdb_head head);
TRVKM_EXPORT _WEBDB* webdb_getentrybylabel(_webdb_head head, const char* label);
TRVKM_EXPORT _WEBDB* webdb_getentrybyname(_webdb_head head, const char* name, unsigned short length);
TRVKM_EXPORT _WEBDB* webdb_getentrybykey(_webdb_head head, const char* key, unsigned short length);
// A null cursor starts at the first element; the cursor comes back null
// after the last one.
TRVKM_EXPORT _WEBDB* webdb_getnext(_webdb_head head, void** cursor);
// The first element with a private key and certificates.
TRVKM_EXPORT _WEBDB* webdb_getdefaultpriv(_webdb_head head);
TRVKM_EXPORT int32_t webdb_qpasswdexpire(_webdb_head* head);
TRVKM_EXPORT int webdb_isKeyCertEntry(const _WEBDB* element);
TRVKM_EXPORT int webdb_isPureCertEntry(const _WEBDB* element);
TRVKM_EXPORT int webdb_isReqKeyEntry(const _WEBDB* element);
TRVKM_EXPORT int webdb_isCRLEntry(const _WEBDB* element);

// Running digest of type WEBDB_MD2, WEBDB_MD5 or WEBDB_SHA1 (null for any
// other or when the digest cannot be made; needs TRVKM_Init).
TRVKM_EXPORT MDContextStr* V3_MD_Init(int type);
TRVKM_EXPORT void V3_MD_Update(MDContextStr* context, const void* data, int length);
// At most maximum bytes of the digest to out; on failure outLength 0 and
// maximum zero bytes.
TRVKM_EXPORT void V3_MD_Final(MDContextStr* context, unsigned char* out, unsigned int* outLength, int maximum);
TRVKM_EXPORT void V3_MD_Free(MDContextStr* context);

// Finds which form of the password opens the key ring (whole, its first 8
// or its first 32 characters) and leaves it in out (size bytes).
TRVKM_EXPORT int WEBDB_DetectRealPassword(const char* path, const char* password, char* out, unsigned int size);

// Splits a certificate block into its certificates, added in order to the
// container: 119 when the block is not a sequence of whole TLVs (nothing
// added).  A null or empty block raises TRV_ERR_INVALID_ARGUMENT, an
// undecodable certificate the ASN.1 runtime's exception.
TRVKM_EXPORT int WEBDB_ConvertWebdbToAsnCerts(TRVASNCertificateContainer& certificates, unsigned int length,
                                              const unsigned char* data);

// The three public keys a written key ring carries where the format
// expects its built-in authorities, in their fixed order (test, low
// assurance, persona).  They are placeholders of this library: RSA keys
// whose private halves were discarded, belonging to no real authority.
struct WEBDB_BuiltInPublicKey {
    const char* label;
    const unsigned char* subject;  // DER of the Name
    unsigned int subjectLength;
    const unsigned char* publicKey;  // DER of the SubjectPublicKeyInfo
    unsigned int publicKeyLength;
};
TRVKM_EXPORT const WEBDB_BuiltInPublicKey* WEBDB_GetBuiltInPublicKeys(unsigned int* count);

// Every step of webdb_write that touches the disk passes reach() first,
// naming it; a test's hook can stop the process there.
namespace WebdbWriteStep {
typedef void (*Hook)(const char* step);
TRVKM_EXPORT void setHook(Hook hook);
TRVKM_EXPORT void reach(const char* step);
}  // namespace WebdbWriteStep

#endif
