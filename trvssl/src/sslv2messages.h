// The SSL 2.0 handshake messages in the forms the handshake reads and
// writes.  A reader takes the whole message (type byte first) as one record
// holds it and accepts it only when its declared lengths account for every
// byte of it: nothing is read beyond the record, and nothing is left over.
// The views point into the record.  Lengths are big-endian 16-bit values.
#ifndef SSLV2MESSAGES_H
#define SSLV2MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

enum : unsigned char {
    SSL_V2_MT_ERROR = 0,
    SSL_V2_MT_CLIENT_HELLO = 1,
    SSL_V2_MT_CLIENT_MASTER_KEY = 2,
    SSL_V2_MT_CLIENT_FINISHED = 3,
    SSL_V2_MT_SERVER_HELLO = 4,
    SSL_V2_MT_SERVER_VERIFY = 5,
    SSL_V2_MT_SERVER_FINISHED = 6,
    SSL_V2_MT_REQUEST_CERTIFICATE = 7,
    SSL_V2_MT_CLIENT_CERTIFICATE = 8,
};

enum : int {
    SSL_V2_VERSION = 0x0002,
    SSL_V2_CERT_X509 = 1,
    SSL_V2_AUTH_MD5_WITH_RSA = 1,
    SSL_V2_KIND_LENGTH = 3,
    SSL_V2_CLIENT_HELLO_HEADER = 9,
    SSL_V2_MASTER_KEY_HEADER = 10,
    SSL_V2_SERVER_HELLO_HEADER = 11,
    SSL_V2_CLIENT_CERTIFICATE_HEADER = 6,
    SSL_V2_MAX_CLEAR = 0x7FFF,  // body bytes behind a two-byte header
};

struct SSLV2Bytes {
    const unsigned char* data = nullptr;
    unsigned int length = 0;
};

// 1: version, cipher-specs length, session-ID length, challenge length,
// cipher specs, session ID, challenge.
struct SSLV2ClientHello {
    unsigned int version = 0;
    SSLV2Bytes cipherSpecs;
    SSLV2Bytes sessionId;
    SSLV2Bytes challenge;
};

// 2: kind, clear-key length, encrypted-key length, key-argument length,
// clear key, encrypted key, key argument.
struct SSLV2ClientMasterKey {
    const unsigned char* kind = nullptr;
    SSLV2Bytes clearKey;
    SSLV2Bytes encryptedKey;
    SSLV2Bytes keyArg;
};

// 4: session-ID hit, certificate type, version, certificate length,
// cipher-specs length, connection-ID length, certificate, cipher specs,
// connection ID.
struct SSLV2ServerHello {
    unsigned int sessionIdHit = 0;
    unsigned int certificateType = 0;
    unsigned int version = 0;
    SSLV2Bytes certificate;
    SSLV2Bytes cipherSpecs;
    SSLV2Bytes connectionId;
};

// 8: certificate type, certificate length, response length, certificate,
// response.
struct SSLV2ClientCertificate {
    unsigned int certificateType = 0;
    SSLV2Bytes certificate;
    SSLV2Bytes response;
};

bool SSLV2_ReadClientHello(const unsigned char* message, unsigned int length, SSLV2ClientHello& out);
bool SSLV2_ReadClientMasterKey(const unsigned char* message, unsigned int length, SSLV2ClientMasterKey& out);
bool SSLV2_ReadServerHello(const unsigned char* message, unsigned int length, SSLV2ServerHello& out);
bool SSLV2_ReadClientCertificate(const unsigned char* message, unsigned int length, SSLV2ClientCertificate& out);

// A message being built; clear messages get their two-byte record header
// in front, encrypted ones are handed to the record layer as they are.
class SSLV2Message {
public:
    explicit SSLV2Message(unsigned char type) { m_bytes.push_back(type); }

    SSLV2Message& byte(unsigned int value);
    SSLV2Message& u16(unsigned int value);
    SSLV2Message& bytes(const unsigned char* data, std::size_t length);

    const unsigned char* data() const { return m_bytes.data(); }
    int length() const { return static_cast<int>(m_bytes.size()); }
    // The record: header (0x80 | length >> 8, length & 0xFF) and message.
    std::vector<unsigned char> clearRecord() const;

private:
    std::vector<unsigned char> m_bytes;
};

#endif
