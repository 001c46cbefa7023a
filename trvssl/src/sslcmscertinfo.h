// What applications read of a certificate, built from its DER: the
// certificate data array of the handles (trv_cert_data_element, one element
// per item), the name record of the user-context interface and the peer
// details a legacy connection keeps with its session.
//
// The serial number reads as the INTEGER's contents octets, each as two
// lower-case hex digits, joined by ":" (0x80AB, encoded 00 80 AB, is
// "00:80:ab"); names read as RFC 2253 strings (TRVASNUtility) and by
// attribute type (sslcmsdnparts.h).
//
// Every value handed out is a trv_malloc block that the caller releases
// with the free function given here.  The functions that return a code
// return 0 or an engine code (sslerr.h), let no exception out and on
// failure hand out nothing: the outputs stay as they were (the name record
// is left zeroed).
#ifndef SSLCMSCERTINFO_H
#define SSLCMSCERTINFO_H

#include "trvssl.h"
#include "trvssl.h"

class r_buffer_t;
struct SSLState;
struct vsl_session_info;

// A new array of the certificate's elements and their count: 600 (the
// DER), 601 (its Base64, no NUL), 602 (the serial number, when the INTEGER
// has contents), 616 and 617 (the subject's RFC 2253 string and DER, also
// when the name is empty), then those of the subject's parts 610, 613, 612,
// 611, 614, 615, 618, 619 that are not empty, then the issuer's 656, 657,
// 650, 652, 653, 651, 654, 655, 658, 659 likewise.  Strings are
// NUL-terminated; lengths count no NUL.  A part holds every value of its
// type (local_getDNString2).
int cms_getNewCertData(const unsigned char* der, unsigned length, trv_cert_data_element** elements,
                       unsigned* count);

// Frees every element's value, then the array; a null array is ignored.
void cms_freeNewCertData(trv_cert_data_element* elements, unsigned count);

// Fills the record (zeroed first) from the certificate's subject and
// issuer: the RFC 2253 string, a copy of the Name's DER with its length,
// and the common name, organisation, organisational unit, locality,
// country, postal code and e-mail address (null when empty).
int cms_getCertDNData(zuvo_cert_dn_data* record, const r_buffer_t& der);

// Frees every pointer of the record and zeroes it; always 0.  A null
// record is ignored.
int cms_freeCertDNData(zuvo_cert_dn_data* record);

// Fills the record's serial number text and the first UTF-8 text of the
// common name, locality, state or province, country, organisation and
// organisational unit of the subject and the issuer of the peer
// certificate in the connection's session, replacing what those thirteen
// strings held.  Without a peer certificate: 0 and the record untouched.
int cms_getCertInfo(SSLState* state, vsl_session_info* record);

#endif
