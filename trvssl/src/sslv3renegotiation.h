// Secure renegotiation (RFC 5746) on both sides: the renegotiation_info
// extension and the suite TLS_EMPTY_RENEGOTIATION_INFO_SCSV bind every
// handshake after the first to the Finished messages of the one before, so
// that no one on the path can splice a handshake of their own in front of
// a victim's (CVE-2009-3555).  A peer that signalled nothing in the first
// handshake is served once and never renegotiates.
#ifndef SSLV3RENEGOTIATION_H
#define SSLV3RENEGOTIATION_H

#include <cstdint>
#include <vector>

struct SSLState;

enum : unsigned { SSL_EXT_RENEGOTIATION_INFO = 0xFF01 };

// The signalling suite in the V3 and in the SSL 2.0 hello form.
extern const unsigned char SSL_RENEGOTIATION_SCSV[2];
extern const unsigned char SSL_RENEGOTIATION_SCSV_V2[3];

// Keeps the verify data of a Finished message for the next handshake.
void SSL_KeepVerifyData(SSLState* state, int senderIsServer, const unsigned char* data, int length);
// True on a connection that completed a handshake: a hello now renegotiates.
bool SSL_Renegotiating(const SSLState& state);

// The extensions block (2-byte length first) of a hello: renegotiation_info
// with what this side's hello must carry (RFC 5746 3.4, 3.5, 3.6, 3.7).
std::vector<unsigned char> SSL_RenegotiationExtension(const SSLState& state, bool serverSide);

// The hello extensions this engine reads: renegotiation_info, if present.
struct SSLHelloExtensions {
    bool renegotiationInfo = false;
    const unsigned char* info = nullptr;  // its renegotiated_connection field
    uint32_t infoLength = 0;
    bool others = false;  // any other extension
};
// Reads an extensions block (its 2-byte length first) that must end the
// message exactly; false when it does not parse.
bool SSL_ReadHelloExtensions(const unsigned char* block, uint32_t length, SSLHelloExtensions& out);

// Server: judges a ClientHello's signals; 0, or a negative code after the
// alert (2, 40).  A renegotiation a legacy peer asks for is refused by the
// caller (SSL_RefuseRenegotiation).
int SSL_CheckClientSignals(SSLState* state, bool scsv, const SSLHelloExtensions& ext);
// Client: judges a ServerHello's renegotiation_info; 0 or a negative code
// after the alert (2, 40).
int SSL_CheckServerSignals(SSLState* state, const SSLHelloExtensions& ext);
// The answer to a renegotiation this side does not take: warning
// no_renegotiation (0 returned, the connection goes on), or under SSL 3.0,
// which has no such alert, (2, 40) and SSL_ERR_BAD_PEER (RFC 5746 4.5).
int SSL_RefuseRenegotiation(SSLState* state);

#endif
