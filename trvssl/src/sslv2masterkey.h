// The server's reading of a CLIENT-MASTER-KEY.  Whatever the message holds,
// the session gets a master key of the chosen kind's length: the client's,
// or random bytes drawn before the decryption when the message cannot be
// used.  The choice is made without a branch on the decryption's outcome,
// and nothing on the wire tells the cases apart before CLIENT-FINISHED
// fails to authenticate (RSA PKCS #1 v1.5 oracles, RFC 5246 7.4.7.1).
#ifndef SSLV2MASTERKEY_H
#define SSLV2MASTERKEY_H

struct SSLState;

// record: the whole message (type byte first) of length bytes; pendingSpec
// and cipherCode hold the kind the server chose.  Sets premasterBad when
// the message could not be used.  0, or the code of a failed draw of
// random bytes.
int SSLV2_TakeMasterKey(SSLState* state, const unsigned char* record, unsigned int length);

#endif
