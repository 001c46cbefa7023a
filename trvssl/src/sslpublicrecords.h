// The records of the public interface that the engine reads and fills: the
// cipher information, and an application's session cache with the byte
// form of a session crossing to it.  They are the public header's own.
#ifndef SSLPUBLICRECORDS_H
#define SSLPUBLICRECORDS_H

#if __has_include("trvssl.h")
#include "trvssl.h"
#else
#include <stdint.h>

extern "C" {

typedef struct trv_sid_cache_data {
    uint32_t length;
    unsigned char* data;
} trv_sid_cache_data;

typedef struct trv_sid_cache_callbacks {
    trv_sid_cache_data* (*get)(const unsigned char* key, int keyLength, int sessionType);
    void (*put)(const trv_sid_cache_data* session, const unsigned char* key, int keyLength, int sessionType);
    void (*remove)(const unsigned char* key, int keyLength, int sessionType);
    void (*free)(trv_sid_cache_data* session);
} trv_sid_cache_callbacks;

typedef struct vsl_cipher_info {
    int32_t callerWord;
    char v3CipherSpecs[64];
    char v2CipherSpecs[32];
    int32_t resultWord;
} vsl_cipher_info;
typedef int (*vsl_cipher_info_callback)(int type, vsl_cipher_info* info, void* unused);
int vsl_get_cipher_info(int type, vsl_cipher_info* info, vsl_cipher_info_callback* callback);
}
#endif

#endif
