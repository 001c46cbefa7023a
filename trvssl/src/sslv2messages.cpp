/*
 * Parses SSL 2.0 handshake messages and assembles outgoing ones. Each reader gives readWhole a
 * lambda that takes fields through one SSLByteReader, so the order of the && chain is the order on
 * the wire and the first failing step ends it. Lengths are read into the out structure ahead of
 * the fields they measure. SSLV2Message works the other way, appending to a vector through calls
 * that chain.
 */
#include "sslv2messages.h"

#include "sslbytereader.h"

namespace {

// A failed read leaves value as it was. The bytes 01 2C give 300.
bool u16(SSLByteReader& in, unsigned int& value)
{
    const unsigned char* at = in.take(2);
    if (at != nullptr)
        value = static_cast<unsigned int>(at[0] << 8 | at[1]);
    return at != nullptr;
}

bool u8(SSLByteReader& in, unsigned int& value)
{
    const unsigned char* at = in.take(1);
    if (at != nullptr)
        value = at[0];
    return at != nullptr;
}

// The bytes of a declared length; its length was read before.
bool field(SSLByteReader& in, SSLV2Bytes& out)
{
    out.data = in.take(out.length);
    // An empty field passes even if take returns null for it.
    return out.data != nullptr || out.length == 0;
}

// The type byte, then the rest through body; every byte must be used.
template <class Body>
bool readWhole(const unsigned char* message, unsigned int length, unsigned char type, Body body)
{
    SSLByteReader in(message, length);
    const unsigned char* first = in.take(1);
    // The consumed check comes last because body has to read the declared lengths first; one
    // trailing byte makes the message fail.
    return first != nullptr && *first == type && body(in) && in.consumed() == length;
}

}  // namespace

// The fixed part is nine bytes, so a hello with 3 bytes of cipher specs, no session ID and a
// 16-byte challenge must be exactly 28 bytes long.
bool SSLV2_ReadClientHello(const unsigned char* message, unsigned int length, SSLV2ClientHello& out)
{
    return readWhole(message, length, SSL_V2_MT_CLIENT_HELLO, [&](SSLByteReader& in) {
        return u16(in, out.version) && u16(in, out.cipherSpecs.length) && u16(in, out.sessionId.length) &&
               u16(in, out.challenge.length) && field(in, out.cipherSpecs) && field(in, out.sessionId) &&
               field(in, out.challenge);
    });
}

bool SSLV2_ReadClientMasterKey(const unsigned char* message, unsigned int length, SSLV2ClientMasterKey& out)
{
    return readWhole(message, length, SSL_V2_MT_CLIENT_MASTER_KEY, [&](SSLByteReader& in) {
        out.kind = in.take(SSL_V2_KIND_LENGTH);
        return out.kind != nullptr && u16(in, out.clearKey.length) && u16(in, out.encryptedKey.length) &&
               u16(in, out.keyArg.length) && field(in, out.clearKey) && field(in, out.encryptedKey) &&
               field(in, out.keyArg);
    });
}

// The fixed part is 11 bytes. A false return can leave out partly filled.
bool SSLV2_ReadServerHello(const unsigned char* message, unsigned int length, SSLV2ServerHello& out)
{
    return readWhole(message, length, SSL_V2_MT_SERVER_HELLO, [&](SSLByteReader& in) {
        return u8(in, out.sessionIdHit) && u8(in, out.certificateType) && u16(in, out.version) &&
               u16(in, out.certificate.length) && u16(in, out.cipherSpecs.length) &&
               u16(in, out.connectionId.length) && field(in, out.certificate) && field(in, out.cipherSpecs) &&
               field(in, out.connectionId);
    });
}

bool SSLV2_ReadClientCertificate(const unsigned char* message, unsigned int length, SSLV2ClientCertificate& out)
{
    return readWhole(message, length, SSL_V2_MT_CLIENT_CERTIFICATE, [&](SSLByteReader& in) {
        return u8(in, out.certificateType) && u16(in, out.certificate.length) && u16(in, out.response.length) &&
               field(in, out.certificate) && field(in, out.response);
    });
}

SSLV2Message& SSLV2Message::byte(unsigned int value)
{
    m_bytes.push_back(static_cast<unsigned char>(value));
    return *this;
}

SSLV2Message& SSLV2Message::u16(unsigned int value)
{
    m_bytes.push_back(static_cast<unsigned char>(value >> 8));
    m_bytes.push_back(static_cast<unsigned char>(value));
    return *this;
}

SSLV2Message& SSLV2Message::bytes(const unsigned char* data, std::size_t length)
{
    // An empty piece may come with a null data pointer, which is then not used.
    if (length != 0)
        m_bytes.insert(m_bytes.end(), data, data + length);
    return *this;
}

std::vector<unsigned char> SSLV2Message::clearRecord() const
{
    const std::size_t length = m_bytes.size();
    std::vector<unsigned char> record;
    record.reserve(length + 2);
    // A 300-byte message gets the header 81 2C. The two bytes hold 15 length bits, so the message
    // must not exceed SSL_V2_MAX_CLEAR.
    record.push_back(static_cast<unsigned char>(0x80 | (length >> 8)));
    record.push_back(static_cast<unsigned char>(length));
    record.insert(record.end(), m_bytes.begin(), m_bytes.end());
    return record;
}
