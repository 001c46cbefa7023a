/*
 * Base64 (RFC 4648 standard alphabet, "=" padding) and the armoured files
 * of certificates, requests and PKCS #7 data: "-----BEGIN ...-----" and
 * "-----END ...-----" lines around the Base64 text, and the originator
 * certificate of a PEM MIC-ONLY message (RFC 1421).
 *
 * Buffers handed out come from TRVKM_Malloc and go back with TRVKM_Free;
 * they are not NUL-terminated.  Files are written to a temporary file in
 * the target's directory that replaces the target only when every write
 * and the close succeeded.
 */
/* First, so that trvkm.h, which includes this header, is whole. */
#include "trvkm.h"

#ifndef TRVKMARMOUR_H
#define TRVKMARMOUR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Message types of armoured files; 6 is any other "-----BEGIN" line and is
 * recognised on reading only. */
enum {
    TRVKM_BASE64_NONE = 0,
    TRVKM_BASE64_PEM = 1,
    TRVKM_BASE64_CERTIFICATE = 2,
    TRVKM_BASE64_NEW_CERTIFICATE_REQUEST = 3,
    TRVKM_BASE64_X509_CERTIFICATE = 4,
    TRVKM_BASE64_PKCS7_SIGNED_DATA = 5,
    TRVKM_BASE64_OTHER = 6
};

TRVKM_EXPORT int TRVKM_Base64EncodeBufToBuf(const unsigned char* data, unsigned int length, unsigned char** out,
                                            unsigned int* outLength);
TRVKM_EXPORT int TRVKM_Base64DecodeBufToBuf(const unsigned char* data, unsigned int length, unsigned char** out,
                                            unsigned int* outLength);
/* data is Base64 text already; a null file name writes to standard output. */
TRVKM_EXPORT int TRVKM_Base64WriteEncodedBuf(const unsigned char* data, unsigned int length, const char* fileName,
                                             unsigned char type);
/* An armoured file, or else the originator certificate of a PEM MIC-ONLY
 * message. */
TRVKM_EXPORT int TRVKM_Base64DecodeFileToBuf(const char* fileName, unsigned char** out, unsigned int* outLength);

#ifdef __cplusplus
}

class TRVBuffer;
class x509_certificate;

TRVKM_EXPORT int Base64ArmorBufToBuf(unsigned char** out, unsigned int* outLength, const unsigned char* data,
                                     unsigned int length);
TRVKM_EXPORT int Base64ArmorFileToBuf(unsigned char** out, unsigned int* outLength, const char* fileName);
TRVKM_EXPORT int Base64WriteArmorBuf(const char* fileName, const unsigned char* text, unsigned int length, int type);
TRVKM_EXPORT int Base64DearmorBufToBuf(unsigned char** out, unsigned int* outLength, const unsigned char* text,
                                       unsigned int length);
TRVKM_EXPORT int Base64DearmorFileToBuf(unsigned char** out, unsigned int* outLength, const char* fileName);
TRVKM_EXPORT int Base64DearmorPEMMICFileToBuf(unsigned char** out, unsigned int* outLength, const char* fileName);
// The next symbol's number ("=" 0, "A" to "/" 1 to 64) after any spaces,
// tabs, CRs and LFs; -1 for an invalid symbol or none left.
TRVKM_EXPORT int Base64Map(const char** cursor, unsigned int* remaining);
// Trailing LF, CR, tab and space and leading tab and space go, in place.
TRVKM_EXPORT void ZapBlankAndNL(char* line);
TRVKM_EXPORT int Base64MsgType(const char* line);
TRVKM_EXPORT int Base64MatchFoot(const char* line, int type);
// Whether line begins with the first n characters of pattern, ignoring
// blanks and ASCII case: 0 if so, -1 if the line ends first, 1 if the
// pattern does, else the difference of the first differing characters.
TRVKM_EXPORT int Base64Strncasecmp(const char* line, const char* pattern, int n);

// The header and footer lines of types 1 to 5; null for any other type.
TRVKM_EXPORT const char* KMCMS_Base64Header(int type);
TRVKM_EXPORT const char* KMCMS_Base64Footer(int type);

TRVKM_EXPORT int KMCMS_WriteCertToBase64ArmorFile(const char* fileName, const x509_certificate& certificate);
TRVKM_EXPORT int KMCMS_WriteBufferToFile(const char* fileName, const TRVBuffer& buffer);

#endif

#endif
