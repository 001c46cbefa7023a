// vsl_session_info: the peer certificate details a legacy connection hands
// back to its application.  Every string is a trv_malloc string owned by
// the record, null when absent.
#ifndef VSLSESSIONINFO_H
#define VSLSESSIONINFO_H

#include <stdint.h>

extern "C" {

typedef struct vsl_session_info {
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
} vsl_session_info;
}

#endif
