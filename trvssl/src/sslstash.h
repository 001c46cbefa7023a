// Reading a key database password from its stash file, so that a server
// starts without a typed password.
#ifndef SSLSTASH_H
#define SSLSTASH_H

// The password in the stash of name (a key database name or a stash name):
// a trv_malloc copy that the caller wipes and frees, or null on any failure
// (no name, a name too long for a path, no file, a short or unterminated
// stash, no memory).
char* webdp_recoverstash(const char* name);

#endif
