/*
 * Copies the outcome of a handshake from the engine into the connection record. Old values are
 * cleared before new ones are written, because the same connection passes through here again after
 * a renegotiation. What cannot be determined stays null or zero instead of keeping its earlier
 * value.
 */
#include "trvsession.h"

#include "asn_buffer.h"
#include "sslengine.h"
#include "trvbuffer.h"
#include "trvhandles.h"

#include <cstdio>
#include <cstring>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void forgetSession(trv_secure_soc_handle connection, SSLEngine& engine)
{
    trv_wipeText(connection->sessionIdBase64);
    connection->sessionIdState = 0;
    connection->negotiatedProtocol = 0;
    std::memset(connection->negotiatedCipher, 0, sizeof connection->negotiatedCipher);
    // This data describes the peer of the earlier handshake; pointer and count are reset together
    // so that release does not free it again.
    if (connection->peerCertData != nullptr)
        engine.cms_freeNewCertData(connection->peerCertData, static_cast<unsigned>(connection->peerCertDataCount));
    connection->peerCertData = nullptr;
    connection->peerCertDataCount = 0;
}

void recordSessionId(trv_secure_soc_handle connection, SSLEngine& engine)
{
    SSLState* state = connection->sslState;
    int length = 0;
    const unsigned char* id = engine.GetSessionID(state, &length);
    // The length is tested while still signed: a negative one would become huge in the cast below.
    if (id != nullptr && length > 0) {
        TRVBuffer text;
        const r_buffer_t bytes(id, static_cast<unsigned long>(length));
        if (engine.cms_encodeData_BASE64(bytes, &text) == 0 && text.getLength() > 0)
            connection->sessionIdBase64 =
                trv_copyBytes(reinterpret_cast<const char*>(text.getValue()), text.getLength());
    }
    // Set even when there is no ID or its text could not be made, so a null sessionIdBase64 can
    // accompany either value.
    connection->sessionIdState = engine.isNewSession(state) ? TRV_SESSION_ID_NEW : TRV_SESSION_ID_REUSED;
}

// SSL 2.0 names its cipher kind by one digit, SSL 3.0 and TLS their suite
// by two.
void recordNegotiated(trv_secure_soc_handle connection, const SSLStateFacts& facts)
{
    char* cipher = connection->negotiatedCipher;
    if (facts.versionMajor == 2) {
        connection->negotiatedProtocol = TRV_NEGOTIATED_SSLV2;
        // The mask keeps the index within the 16 digits: code 0x06 gives "6".
        cipher[0] = kHexDigits[facts.cipherCode[0] & 0x0F];
        cipher[1] = '\0';
    } else if (facts.versionMajor == 3) {
        connection->negotiatedProtocol = facts.versionMinor == 1 ? TRV_NEGOTIATED_TLSV1 : TRV_NEGOTIATED_SSLV3;
        // Only the second code byte is shown, padded to two digits: 0x0A gives "0A".
        std::snprintf(cipher, sizeof connection->negotiatedCipher, "%02X", facts.cipherCode[1]);
    }
}

}  // namespace

void trv_recordSession(trv_secure_soc_handle connection)
{
    SSLEngine& engine = ssl_engine();
    // Must come first: recording over the old Base64 text would leak it.
    forgetSession(connection, engine);
    recordSessionId(connection, engine);
    recordNegotiated(connection, engine.facts(connection->sslState));
}
