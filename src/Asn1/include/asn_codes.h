/*
 * Result codes of the ASN.1 runtime: 0 is success, failures are the family
 * 0x04E80001 to 0x04E8001E.
 */
#ifndef ASN_CODES_H
#define ASN_CODES_H

enum asn_result_codes {
    ASN_NO_MORE_DATA = 0x04E80001,
    ASN_VALUE_OVERFLOW = 0x04E80002,
    ASN_INVALID_LENGTH = 0x04E80003,
    ASN_INVALID_ENCODING = 0x04E80004,
    ASN_INVALID_PARAMETER = 0x04E80005,
    ASN_NO_MEMORY = 0x04E80006,
    ASN_INDEFINITE_NOT_ALLOWED = 0x04E80007,
    ASN_MUST_BE_PRIMITIVE = 0x04E80008,
    ASN_MUST_BE_CONSTRUCTED = 0x04E80009,
    ASN_VALUE_NOT_SET = 0x04E8000A,
    ASN_INDEFINITE_UNSUPPORTED = 0x04E8000B,
    ASN_BAD_UNUSED_BITCOUNT = 0x04E8000C,
    ASN_SEGMENTED_BITCOUNT_ERROR = 0x04E8000D,
    ASN_WRONG_TYPE = 0x04E8000E,
    ASN_UNCONSUMED_DATA = 0x04E8000F,
    ASN_ELEMENTS_MISSING = 0x04E80010,
    ASN_SELECTION_OUT_OF_RANGE = 0x04E80011,
    ASN_NO_SELECTION = 0x04E80012,
    ASN_SPECIFIC_SYNTAX_ESTABLISHED = 0x04E80013,
    ASN_CANT_CONVERT = 0x04E80014,
    ASN_CODESET_NOT_PERMITTED = 0x04E80015,
    ASN_INVALID_VALUE = 0x04E80016,
    ASN_X500_NO_AVA_SEP = 0x04E80017,
    ASN_X500_NO_VALUE = 0x04E80018,
    ASN_X500_OID_SYNTAX_ERROR = 0x04E80019,
    ASN_PKCS12_BAD_VERSION = 0x04E8001A,
    // The codes below have no symbolic name in the toolkit's error table.
    ASN_ERR_INTERVAL_SYNTAX = 0x04E8001B,       // malformed interval text
    ASN_ERR_OID_TOO_FEW_ARCS = 0x04E8001C,      // fewer than two arcs to encode
    ASN_ERR_OID_FIRST_ARC = 0x04E8001D,         // first arc above 2
    ASN_ERR_OID_SECOND_ARC = 0x04E8001E         // second arc above 39 under arc 0 or 1
};

// Constructed and indefinite-length elements (and string segments) nest at
// most this deep; deeper input is refused with ASN_INVALID_ENCODING.
const unsigned ASN_MAX_NESTING = 64;

#endif
