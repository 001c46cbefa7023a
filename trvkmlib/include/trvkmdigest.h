/*
 * Byte buffers and digests for applications of libtrvkeys.so (C linkage).
 *
 *   trvkm_algorithm a;  trvkm_buffer out;
 *   KMCMS_InitAlgorithm(&a);  KMCMS_InitBuffer(&out);
 *   KMCMS_Make_SHA1_DigestAlgorithm(&a);     (after TRVKM_Init)
 *   KMCMS_DigestDataInit(&a);
 *   KMCMS_DigestDataUpdate(&a, &data);  ...
 *   KMCMS_DigestDataFinal(&a, &out);
 *   KMCMS_FreeBuffer(&out);  KMCMS_FreeAlgorithm(&a);
 *
 * Results are 0 or a TRVKM_ERR_ code of trvkm.h.
 */
#ifndef TRVKMDIGEST_H
#define TRVKMDIGEST_H

#include "trvkm.h"

#ifdef __cplusplus
class TRVKRYDigestAlgorithm;
extern "C" {
#endif

/* Bytes owned by the record's holder, from TRVKM_Malloc/TRVKM_Calloc. */
typedef struct trvkm_buffer {
    unsigned int length;
    unsigned char* data;
} trvkm_buffer;

/* The kind of a record that holds a digest object. */
#define TRVKM_ALGORITHM_DIGEST 4

typedef struct trvkm_algorithm {
    unsigned char kind;
#ifdef __cplusplus
    TRVKRYDigestAlgorithm* algorithm;
#else
    void* algorithm;
#endif
} trvkm_algorithm;

TRVKM_EXPORT trvkm_buffer* KMCMS_InitBuffer(trvkm_buffer* buffer);
/* Wipes and frees the bytes, then clears the record. */
TRVKM_EXPORT void KMCMS_FreeBuffer(trvkm_buffer* buffer);

TRVKM_EXPORT trvkm_algorithm* KMCMS_InitAlgorithm(trvkm_algorithm* algorithm);
TRVKM_EXPORT void KMCMS_FreeAlgorithm(trvkm_algorithm* algorithm);
/* 69 before TRVKM_Init; the record is overwritten, so free it first. */
TRVKM_EXPORT int KMCMS_Make_MD2_DigestAlgorithm(trvkm_algorithm* algorithm);
TRVKM_EXPORT int KMCMS_Make_MD5_DigestAlgorithm(trvkm_algorithm* algorithm);
TRVKM_EXPORT int KMCMS_Make_SHA1_DigestAlgorithm(trvkm_algorithm* algorithm);
TRVKM_EXPORT int KMCMS_DigestDataInit(trvkm_algorithm* algorithm);
/* A null or empty buffer digests nothing. */
TRVKM_EXPORT int KMCMS_DigestDataUpdate(trvkm_algorithm* algorithm, const trvkm_buffer* data);
/* The digest in new memory that the caller frees with KMCMS_FreeBuffer. */
TRVKM_EXPORT int KMCMS_DigestDataFinal(trvkm_algorithm* algorithm, trvkm_buffer* digest);

#ifdef __cplusplus
}
#endif

#endif
