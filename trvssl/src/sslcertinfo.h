// The flattened form of a peer's certificate details, kept with a cached
// session so that a resumed legacy connection hands back the same details
// without decoding the certificate again: 13 entries, each a 2-byte
// big-endian length and that many bytes of text, no header, no terminators.
// The entries are the serial number text, then the subject's and the
// issuer's common name, locality, state or province, country, organisation
// and organisational unit.  An absent string is an entry of length 0.
#ifndef SSLCERTINFO_H
#define SSLCERTINFO_H

struct vsl_session_info;

// The 13 strings of the record in the order of the entries.
extern char* vsl_session_info::* const SSL_CertInfoFields[13];

// A new trv_malloc buffer with the 13 strings of the record, the caller's;
// null and 0 when it cannot be allocated.  A string longer than 65535 bytes
// is cut to that length.
void FlattenCertInfo(char** out, int* outLength, const vsl_session_info* record);

// Writes one entry (length cut to 65535) at position; the position behind it.
int StoreData(char* buffer, int position, const char* text, int length);

// Fills the 13 strings of a record that holds none from length bytes of
// flattened data: 0, or SSL_ERR_BAD_MESSAGE when the entries do not fill
// the data exactly (an entry running past the end, data left over) or a
// string cannot be allocated; the record then holds none of the strings.
int UnFlattenCertInfo(vsl_session_info* record, const char* data, int length);

// Reads the entry at *position of length bytes of data and advances the
// position behind it.  The text is a new NUL-terminated trv_malloc string,
// null for an empty entry.  0, or -1 (position unchanged) when the entry
// does not fit or the string cannot be allocated.
int GetDataString(const char* data, int length, int* position, char** text);

// Frees every string of the record, zero-fills it and, with freeRecord 1,
// frees the record itself.  A null record is ignored.
void DeleteCertInfo(vsl_session_info* record, int freeRecord);

#endif
