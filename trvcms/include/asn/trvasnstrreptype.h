/*
 * TRVASNStrRepType: how the text handed to TRVASNUtility::setRFC2253Name is
 * represented.
 */
#ifndef TRVASNSTRREPTYPE_H
#define TRVASNSTRREPTYPE_H

enum TRVASNStrRepType : unsigned char {
    STR_REP_LOCAL = 0,       // local code page text ended by a NUL byte
    STR_REP_IA5 = 1,         // IA5 bytes
    STR_REP_BMP = 2,         // UCS-2, big-endian
    STR_REP_UNIVERSAL = 3,   // UCS-4, big-endian
    STR_REP_UTF8 = 4
};

#endif
