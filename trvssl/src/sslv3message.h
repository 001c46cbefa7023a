// Handshake messages as the server builds and keeps them: big-endian
// fields appended to a byte vector, the 4-byte message header, the send
// that also feeds the Finished hashes, and the random of a hello.
#ifndef SSLV3MESSAGE_H
#define SSLV3MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct SSLMessage;
struct SSLState;

typedef std::vector<unsigned char> SSLBytes;

void SSL_PutNumber(SSLBytes& out, uint32_t value, int width);
void SSL_PutBytes(SSLBytes& out, const unsigned char* data, size_t length);
// type, 24-bit length, body.
SSLBytes SSL_HandshakeMessage(int type, const SSLBytes& body);
// Sends a message (or holds it back for its flight) and keeps it for the
// Finished hashes: 0 or a negative code.
int SSL_SendHandshake(SSLState* state, const SSLBytes& message);
// Keeps a received message for the Finished hashes: 0 or SSL_ERR_NO_MEMORY.
int SSL_KeepReceived(SSLState* state, const SSLMessage& message);
// Seconds since 1970 (big-endian), then 28 random bytes.
int SSL_HelloRandom(SSLState* state, unsigned char* random);

#endif
