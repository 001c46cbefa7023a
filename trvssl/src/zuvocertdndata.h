// zuvo_cert_dn_data: the subject and issuer names of a peer's certificate
// as the user-context interface hands them to an application, which
// provides the record.  Every pointer is a trv_malloc block that the
// library fills and frees again; a part the name lacks is null.  The
// reserved fields are always 0.
#ifndef ZUVOCERTDNDATA_H
#define ZUVOCERTDNDATA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zuvo_cert_dn_data {
    int32_t reserved;
    char* subjectDN;  // RFC 2253 string
    unsigned char* subjectDER;
    int32_t subjectDERLength;
    char* subjectCommonName;
    char* subjectOrganization;
    char* subjectOrganizationUnit;
    char* subjectLocality;
    char* subjectCountry;
    char* subjectPostalCode;
    char* subjectEmail;
    char* issuerDN;
    unsigned char* issuerDER;
    int32_t issuerDERLength;
    char* issuerCommonName;
    char* issuerOrganization;
    char* issuerOrganizationUnit;
    char* issuerLocality;
    char* issuerCountry;
    char* issuerPostalCode;
    char* issuerEmail;
    int32_t trailing[5];
} zuvo_cert_dn_data;

#ifdef __cplusplus
}
#endif

#endif
