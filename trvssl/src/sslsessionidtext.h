// Removing a session from the session-ID cache by the Base64 text of its
// ID, as connections hand the ID to applications.
#ifndef SSLSESSIONIDTEXT_H
#define SSLSESSIONIDTEXT_H

class SSLEngine;
struct SSLState;

// Decodes the text and removes the session of that ID through the state's
// session store (SSL 2.0 IDs are 16 bytes, those of SSL 3.0 and TLS
// longer).  The decoding's result, or -1 when the text is too short to be
// an ID (under 16 characters) and nothing was tried.  May throw as a
// buffer does when memory runs out.
int ssl_deleteSessionOfText(SSLEngine& engine, SSLState* state, const char* text);

#endif
