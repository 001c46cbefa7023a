// The records of the public C interfaces that the engine reads and fills:
// the cipher information of the legacy interface, the peer certificate
// details a legacy connection hands back, and the application's session
// cache callbacks.
#ifndef SSLPUBLICRECORDS_H
#define SSLPUBLICRECORDS_H

#include <cstdint>

extern "C" {

struct vsl_cipher_info {
    int32_t callerWord;
    char v3CipherSpecs[64];
    char v2CipherSpecs[32];
    int32_t resultWord;
};

typedef int (*vsl_cipher_info_callback)(int type, vsl_cipher_info* info, void* unused);

// The library's cipher-spec strings for an export type (2: all suites, 1:
// export suites only), or a registered application's answer.
int vsl_get_cipher_info(int type, vsl_cipher_info* info, vsl_cipher_info_callback* callback);

// The peer certificate details of a legacy connection; every string is a
// trv_malloc string owned by the record, null when absent.
struct vsl_session_info {
    char* peerCertBase64;  // not NUL-terminated
    int32_t peerCertBase64Length;
    char* sessionIdBase64;
    int32_t newSession;  // 1 full handshake, 0 resumed session
    char* serialNumber;
    char* subjectCommonName;
    char* subjectLocality;
    char* subjectStateOrProvince;
    char* subjectCountry;
    char* subjectOrganization;
    char* subjectOrganizationalUnit;
    char* issuerCommonName;
    char* issuerLocality;
    char* issuerStateOrProvince;
    char* issuerCountry;
    char* issuerOrganization;
    char* issuerOrganizationalUnit;
};

// A serialised session as it crosses to and from an application's cache.
struct trv_sid_cache_data {
    uint32_t length;
    unsigned char* data;
};

// The application's session cache.  Keys are 32 bytes (the ID in zeros);
// the key length is always 32; type 20 is SSL 2.0, 30 SSL 3.0 / TLS 1.0.
struct trv_sid_cache_callbacks {
    trv_sid_cache_data* (*get)(const unsigned char* key, int32_t keyLength, int32_t type);
    void (*put)(const trv_sid_cache_data* session, const unsigned char* key, int32_t keyLength, int32_t type);
    void (*remove)(const unsigned char* key, int32_t keyLength, int32_t type);
    void (*free)(trv_sid_cache_data* session);
};

}  // extern "C"

#endif
