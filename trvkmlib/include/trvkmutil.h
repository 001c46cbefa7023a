/*
 * Utilities of the key-management library: the console password prompt,
 * time and date helpers, whole-file reading and the current directory.
 */
/* First, so that trvkm.h, which includes this header, is whole. */
#include "trvkm.h"

#ifndef TRVKMUTIL_H
#define TRVKMUTIL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Size of each text KMUTL_GetNLSTimeStr writes, its NUL included. */
#define KMUTL_NLS_TEXT_SIZE 200

/* Reads a password from the controlling terminal without echo (a star per
 * character on standard error); every byte from 0x20 up but DEL is taken as
 * typed (UTF-8 included), at most TRVKM_MAX_PASSWORD bytes.  A TRVKM_Strdup
 * copy, or null when nothing was entered or there is no terminal. */
TRVKM_EXPORT char* TRVKM_GetPassword(const char* prompt);
TRVKM_EXPORT char* KMUTL_GetPass(const char* prompt);

/* Now plus offsetSeconds, in UTC or local time; year counts from 1900 and
 * month from 1.  Null outputs are skipped. */
TRVKM_EXPORT int KMUTL_GetTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                               long offsetSeconds, TRVKM_BOOL utc);
/* The environment's locale texts of "%Y", "%B", "%d", "%A", "%M" and "%S"
 * into the non-null outputs (KMUTL_NLS_TEXT_SIZE bytes each); returns a
 * TRVKM_Malloc copy of its date ("%x"), null without memory. */
TRVKM_EXPORT char* KMUTL_GetNLSTimeStr(char* year, char* monthName, char* day, char* weekdayName, char* minute,
                                       char* second, long time, TRVKM_BOOL utc);
/* The whole file in a TRVKM_Malloc block; an empty file gives null and 0. */
TRVKM_EXPORT int KMUTL_ReadDataFromFile(const char* fileName, unsigned char** data, unsigned int* length);
TRVKM_EXPORT char* KMUTL_GetCwd(char* buffer, int size);
TRVKM_EXPORT int KMUTL_GetFullPathName(char* fullName, const char* name);

#ifdef __cplusplus
}
#endif

#endif
