/*
 * Builds the SSL 2.0 master key on the server from the clear and the encrypted part of the
 * client's message. Each check yields a mask of all ones or zero, and the masks are ANDed into
 * good, which picks between the client's bytes and random ones. The key goes to the session store
 * and the verdict to premasterBad, while the return value reports only the random draw.
 */
#include "sslv2masterkey.h"

#include "sslcms.h"
#include "ssldes.h"
#include "sslsecretblock.h"
#include "sslsecretbytes.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "sslv2messages.h"
#include "trvbuffer.h"

#include <algorithm>
#include <cstring>

namespace {

const unsigned int kMaxKeySize = 24;
const unsigned int kExportSecret = 5;

// All ones when x is 0, else 0; no branch.
unsigned int maskIfZero(unsigned int x)
{
    // The top bit of ~x & (x - 1) is set for x = 0 alone: 0 gives 0xFFFFFFFF, shifted to 1 and
    // negated to all ones, while 0x80000000 gives 0x7FFFFFFF and so 0.
    return 0u - ((~x & (x - 1)) >> 31);
}

unsigned int maskIfEqual(unsigned int a, unsigned int b)
{
    return maskIfZero(a ^ b);
}

// The server's configured protocols: SSL 3.0 or TLS there makes a block
// that carries the rollback mark unusable.
bool refusesRollback(const SSLState& s)
{
    // SetProtocolVersion narrows enabledProtocols to the agreed version, so by now that field may
    // no longer show SSL 3.0 or TLS.
    const uint32_t configured = s.configuredProtocols != 0 ? s.configuredProtocols : s.enabledProtocols;
    return (configured & (SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1)) != 0;
}

// The decrypted part: the bridge's answer and, as a mask, whether it is one
// of exactly secretLength bytes.  The copy is read only under the mask.
unsigned int openSecret(SSLState& s, const SSLV2Bytes& encrypted, unsigned int secretLength,
                        SSLSecretBytes& secret)
{
    TRVBuffer opened;
    opened.setSensitiveData();
    unsigned int rc = static_cast<unsigned int>(SSL_C_requestCSSMExemption(&s, 0));
    if (rc == 0)
        rc = static_cast<unsigned int>(cms_decryptDataWithPrivate_RSAPKCS(
            &s, 0, r_buffer_t(encrypted.data, encrypted.length), &opened, refusesRollback(s) ? 1 : 0));
    SSL_C_unsetCSSMExemption();
    const unsigned int length = opened.getLength();
    const unsigned char* bytes = opened.getValue();
    const std::size_t copied = std::min<std::size_t>(length, secret.size());
    for (std::size_t i = 0; i < copied; ++i)
        secret.data()[i] = bytes[i];
    return maskIfZero(rc) & maskIfEqual(length, secretLength);
}

}  // namespace

int SSLV2_TakeMasterKey(SSLState* state, const unsigned char* record, unsigned int length)
{
    SSLState& s = *state;
    const unsigned int keySize = std::min<unsigned int>(s.pendingSpec.keySize, kMaxKeySize);
    const unsigned int ivSize = s.pendingSpec.ivSize;
    // With an export-40 kind of 16 key bytes, 11 travel in the clear and 5 encrypted; other kinds
    // encrypt the whole key.
    const unsigned int clearLength = s.pendingSpec.exportClass == SSL_EXPORT_40 ? keySize - kExportSecret : 0;
    const unsigned int secretLength = keySize - clearLength;
    SSLSecretBlock<kMaxKeySize> fallback;
    const int drawn = RNG_ProtectedGenRanBytes(s.context, fallback.data(), static_cast<int>(keySize));
    if (drawn != 0)
        return drawn;

    SSLV2ClientMasterKey m;
    const bool parsed = SSLV2_ReadClientMasterKey(record, length, m);
    unsigned int good = parsed ? ~0u : 0u;
    good &= parsed ? maskIfZero(static_cast<unsigned int>(std::memcmp(m.kind, s.cipherCode, 3))) : 0u;
    good &= maskIfEqual(m.clearKey.length, clearLength) & maskIfEqual(m.keyArg.length, ivSize);

    // The client's key: the clear part, then the decrypted part.
    SSLSecretBlock<kMaxKeySize> offered;
    if (m.clearKey.length != 0)
        std::memcpy(offered.data(), m.clearKey.data, std::min(m.clearKey.length, clearLength));
    SSLSecretBytes secret(std::max(secretLength, 1u));
    good &= parsed ? openSecret(s, m.encryptedKey, secretLength, secret) : 0u;
    std::memcpy(offered.data() + clearLength, secret.data(), secretLength);

    SSLSecretBlock<kMaxKeySize> master;
    // All ones narrows to 0xFF and takes the offered byte; zero takes the fallback byte.
    const unsigned char keep = static_cast<unsigned char>(good);
    for (unsigned int i = 0; i < keySize; ++i)
        master.data()[i] = static_cast<unsigned char>((offered.data()[i] & keep) | (fallback.data()[i] & ~keep));
    StoreMasterKey(s.sessionStore, master.data(), keySize);
    if (parsed)
        StoreKeyArg(s.sessionStore, m.keyArg.data, std::min(m.keyArg.length, ivSize));
    // good is all ones or 0, so its lowest bit inverted gives 0 for a usable message and 1
    // otherwise.
    s.premasterBad = static_cast<int32_t>(~good & 1u);
    return 0;
}
