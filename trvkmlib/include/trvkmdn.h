/*
 * Distinguished names at the key-management interface: TRVKM_DNItem, its
 * text forms ("CN=Jo, O=Acme, C=US" and "CN=Jo/O=Acme/C=US"), the X.500
 * name built from it and taken apart into it, and the library's RFC 1485
 * string parser.
 *
 * In the text forms a value is put in double quotes when it holds a
 * separator or syntax character (, + = " < > # ; / CR LF) or starts or ends
 * with a space; a double quote or backslash in it is escaped with a
 * backslash.  The parser honours both, so every value reads back as one
 * attribute value.
 */
/* First, so that trvkm.h, which includes this header, is whole. */
#include "trvkm.h"

#ifndef TRVKMDN_H
#define TRVKMDN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Texts are NUL-terminated, null when absent; every text and nameBER come
 * from TRVKM_Malloc and belong to the item. */
typedef struct TRVKM_DNItem {
    char* commonName;
    char* organizationUnitName;
    char* organizationName;
    char* localityName;
    char* stateOrProvinceName;
    char* postalCode;
    char* countryName;
    /* The first holds the PKCS #9 e-mail address of a name taken apart. */
    char* optionalFields[4];
    unsigned char* nameBER;
    unsigned int nameBERLen;
} TRVKM_DNItem;

/* Clears *item when both pointers are non-null; allocates nothing. */
TRVKM_EXPORT void TRVKM_InitDNItem(TRVKM_DNItem** item);
/* Releases the texts, the wiped nameBER and the item; null does nothing. */
TRVKM_EXPORT void TRVKM_FreeDNItem(TRVKM_DNItem* item);

/* In place; text is the same in both character sets here. */
TRVKM_EXPORT void TRVKM_A2E(char* buffer, int length);
TRVKM_EXPORT void TRVKM_E2A(char* buffer, int length);

#ifdef __cplusplus
}

#include "trvasnoid.h"
#include "trvstring.h"

class asn_bmpString;
class asn_directoryString;
class asn_generalizedtime;
class asn_integer;
class asn_oid;
class asn_x500name;
class SubjectPublicKeyInfo;
class TRVBuffer;
class x509_Extension;

// A parsed name: RDNs in ASN.1 order (the last of the string first), the
// attributes of each in string order.  Texts come from TRVKM_Malloc.
struct RDN {
    RDN* next;
    char* type;
    char* value;
};
struct RDNSeq {
    RDNSeq* next;
    RDN* rdn;
};

// Parser results.
enum {
    RFC1485_OK = 0,
    RFC1485_UNBALANCED_QUOTE_SEMICOLON = 1,
    RFC1485_UNBALANCED_QUOTE = 3,
    RFC1485_NO_EQUALS = 4,
    RFC1485_NO_MEMORY = 5
};

// "=" and the value, quoted and escaped as needed, from new[] (delete[]).
TRVKM_EXPORT void MakeRFC1485String(const char* value, int length, char** out);
TRVKM_EXPORT int NeedQuoteCheck(char* value, unsigned int length);
TRVKM_EXPORT int ParseRDNSeq(char* text, RDNSeq** out);
TRVKM_EXPORT int ParseRDN(char* text, RDN** out);
TRVKM_EXPORT int ParseObject(char* text, char** type, char** value);
TRVKM_EXPORT int FindNextSeparator(char* text, int* length, char separator);
TRVKM_EXPORT int NormalizeDelimit(char** text);
TRVKM_EXPORT int RemoveQuote(char** out, char* text, int* hadQuote);
TRVKM_EXPORT char* TrimBlank(char* text);
TRVKM_EXPORT RDNSeq* ReverseRDNSeqList(RDNSeq* list);
TRVKM_EXPORT void FreeRDNSeqList(RDNSeq* list);
TRVKM_EXPORT void FreeRDNList(RDN* list);
TRVKM_EXPORT int RDNSeqGetCount(RDNSeq* list);

TRVKM_EXPORT bool KMCMS_IsEmptyString(const char* text);
TRVKM_EXPORT char* KMCMS_GetDNNameFieldTag(TRVASNOID::Type type);
// text holds 1024 bytes; a result past 1023 characters throws 108.
TRVKM_EXPORT void KMCMS_AppendRFC1485String(const char* value, TRVASNOID::Type type, char* text,
                                            unsigned char separate);
TRVKM_EXPORT void KMCMS_AppendRFC2253String(const char* value, TRVASNOID::Type type, char* text,
                                            unsigned char separate);
TRVKM_EXPORT int KMCMS_ConvertDNItemTo1485String(const TRVKM_DNItem* item, char** out);
TRVKM_EXPORT int KMCMS_ConvertDNItemTo2253String(const TRVKM_DNItem* item, char** out);
TRVKM_EXPORT int KMCMS_BuildName(const TRVKM_DNItem& item, asn_x500name& name);
TRVKM_EXPORT TRVString KMCMS_GetAsString(const asn_directoryString& value, unsigned char printableOnly);
TRVKM_EXPORT TRVString KMCMS_GetDNString(const asn_x500name& name, const unsigned long* oid, unsigned int oidLength,
                                         unsigned char printableOnly);
// Outputs in the order common name, country, locality, state or province,
// organisation, organisational unit, postal code, e-mail address.
TRVKM_EXPORT void KMCMS_TakeApartDN(const asn_x500name& name, char*& commonName, char*& countryName,
                                    char*& localityName, char*& stateName, char*& organizationName,
                                    char*& organizationUnitName, char*& postalCode, char*& emailAddress,
                                    unsigned char printableOnly);
TRVKM_EXPORT TRVKM_DNItem* KMCMS_GetDNFromAsnName(const asn_x500name& name);
TRVKM_EXPORT char* KMCMS_GetOIDString(const asn_oid& oid);
TRVKM_EXPORT char* KMCMS_GetOIDNameString(const asn_oid& oid);
// The same from the dotted form KMCMS_GetOIDString already made of the OID,
// which names the OID when the runtime has no name for it.
TRVKM_EXPORT char* KMCMS_GetOIDNameString(const asn_oid& oid, const char* dotted);

// Value extractors; results from TRVKM_Malloc, null when refused.
TRVKM_EXPORT char* KMCMS_ExtractBMPString(const asn_bmpString& value);
TRVKM_EXPORT char* KMCMS_ExtractPrintableString(const TRVBuffer& der);
TRVKM_EXPORT char* KMCMS_ExtractValueString(const TRVBuffer& der);
TRVKM_EXPORT void KMCMS_AppendString(char** text, char* piece);

TRVKM_EXPORT void KMCMS_A2E(char* buffer, int length);
TRVKM_EXPORT void KMCMS_E2A(char* buffer, int length);

// Extension makers kept for callers; they leave the extension unchanged.
TRVKM_EXPORT void MakeKeyUsageExtension(unsigned int keyUsageValue, x509_Extension& extension);
TRVKM_EXPORT void MakeCertificateTypeExtension(unsigned int certificateTypeValue, x509_Extension& extension);
TRVKM_EXPORT void MakeBasicConstraintsExtension(unsigned char isCA, unsigned int pathLength,
                                                x509_Extension& extension);
TRVKM_EXPORT void MakePrivateKeyUsagePeriod(const asn_generalizedtime& notBefore, const asn_generalizedtime& notAfter,
                                            x509_Extension& extension);
TRVKM_EXPORT void MakeAuthorityKeyIdentifier(const asn_x500name& issuer, const asn_integer& serial,
                                             x509_Extension& extension);
TRVKM_EXPORT void MakeIssuerAlternativeName(const asn_x500name& issuer, x509_Extension& extension);
TRVKM_EXPORT void MakeHashedRootKeyExtension(const SubjectPublicKeyInfo& key, x509_Extension& extension);
TRVKM_EXPORT void MakeCertificatePoliciesExtension(x509_Extension& extension);

#endif

#endif
