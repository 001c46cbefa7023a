// Lists of strings that the library hands to applications (supported key
// labels, the issuers a server names) and uses for certificate subjects.
// A list is a pointer to its first node, null when empty; it owns its nodes
// and their strings, all from trv_malloc.
#ifndef SSLEXTRA_H
#define SSLEXTRA_H

#include "trvssl.h"

// Frees every string and node; returns the empty list.
trv_string_list* ssl_listFree(trv_string_list* list);

// Appends a copy of text; returns the list (the new node when it was
// empty).  Without memory, or without text, the list stays as it was.
trv_string_list* ssl_listAppend(trv_string_list* list, const char* text);

// 0 when some string of first equals some string of second, else -1.
int ssl_listIntersect(const trv_string_list* first, const trv_string_list* second);

#endif
