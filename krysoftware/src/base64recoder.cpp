/*
 * Converts bytes to Base64 text and back, in pieces of any length. The encoder carries at most two
 * bytes from one update to the next; the decoder carries the open group and the last whole group.
 * A successful final resets the coder for another message.
 */
#include "base64recoder.h"

#include <openssl/crypto.h>

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One past the largest 6-bit value, so it can be stored in a group beside real digits; the two
// negative codes never are.
const int PAD = 64;
const int SKIP = -2;
const int BAD = -1;

int classify(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    switch (c) {
    case '+': return 62;
    case '/': return 63;
    case '=': return PAD;
    case '\t': case '\n': case '\r': case ' ': return SKIP;
    default: return BAD;
    }
}

// Missing bytes count as zero bits. The single byte 0x4D gives 77 >> 2 = 19, "T", then (77 & 3) <<
// 4 = 16, "Q", then two pads: "TQ==".
void encodeGroup(const unsigned char* in, unsigned len, SecretBytes& out)
{
    const unsigned b0 = in[0];
    const unsigned b1 = len > 1 ? in[1] : 0;
    const unsigned b2 = len > 2 ? in[2] : 0;
    out.push_back(ALPHABET[b0 >> 2]);
    out.push_back(ALPHABET[((b0 & 0x03) << 4) | (b1 >> 4)]);
    out.push_back(len > 1 ? ALPHABET[((b1 & 0x0f) << 2) | (b2 >> 6)] : '=');
    out.push_back(len > 2 ? ALPHABET[b2 & 0x3f] : '=');
}

} // namespace

void Base64Encoder::init()
{
    OPENSSL_cleanse(held_, sizeof held_);
    heldCount_ = 0;
}

std::size_t Base64Encoder::updateLength(std::size_t len) const
{
    // Two bytes held and four more make 6 / 3 * 4 = 8 characters.
    return (heldCount_ + len) / 3 * 4;
}

void Base64Encoder::update(const unsigned char* in, std::size_t len, SecretBytes& out)
{
    for (std::size_t i = 0; i < len; ++i) {
        held_[heldCount_++] = in[i];
        if (heldCount_ == 3) {
            encodeGroup(held_, 3, out);
            heldCount_ = 0;
        }
    }
}

std::size_t Base64Encoder::finalLength() const
{
    return heldCount_ > 0 ? 4 : 0;
}

void Base64Encoder::final(SecretBytes& out)
{
    if (heldCount_ > 0)
        encodeGroup(held_, heldCount_, out);
    init();
}

void Base64Decoder::init()
{
    OPENSSL_cleanse(&state_, sizeof state_);
    state_ = State();
}

bool Base64Decoder::update(const unsigned char* in, std::size_t len, SecretBytes& out)
{
    // Work on a copy, so that a refused character leaves the real state as it was.
    State next = state_;
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < len; ++i) {
        if (!feed(next, in[i], out)) {
            out.resize(before);
            OPENSSL_cleanse(&next, sizeof next);
            return false;
        }
    }
    state_ = next;
    OPENSSL_cleanse(&next, sizeof next);
    return true;
}

bool Base64Decoder::final(SecretBytes& out)
{
    // An open group is refused without a reset; call init before reusing the decoder.
    if (state_.groupCount != 0)
        return false;
    // The last group comes out only here, so update's output runs one group behind.
    out.insert(out.end(), state_.last, state_.last + state_.lastCount);
    init();
    return true;
}

bool Base64Decoder::feed(State& s, unsigned char c, SecretBytes& out)
{
    const int v = classify(c);
    if (v == SKIP)
        return true;
    if (v == BAD || s.padded)
        return false;
    if (v == PAD) {
        // A pad may stand only third or fourth in a group.
        if (s.groupCount < 2)
            return false;
    } else if (s.groupCount == 3 && s.group[2] == PAD) {
        return false;  // "x=" followed by a letter
    }
    s.group[s.groupCount++] = static_cast<unsigned char>(v);
    return s.groupCount < 4 || closeGroup(s, out);
}

bool Base64Decoder::closeGroup(State& s, SecretBytes& out)
{
    // Release the previous group before its bytes are overwritten.
    out.insert(out.end(), s.last, s.last + s.lastCount);
    const unsigned char* g = s.group;
    s.last[0] = static_cast<unsigned char>((g[0] << 2) | (g[1] >> 4));
    s.lastCount = 1;
    if (g[2] != PAD) {
        s.last[1] = static_cast<unsigned char>(((g[1] & 0x0f) << 4) | (g[2] >> 2));
        s.lastCount = 2;
        if (g[3] != PAD) {
            s.last[2] = static_cast<unsigned char>(((g[2] & 0x03) << 6) | g[3]);
            s.lastCount = 3;
        }
    }
    // From here only white space is accepted, because feed tests SKIP before this flag.
    s.padded = g[2] == PAD || g[3] == PAD;
    s.groupCount = 0;
    return true;
}
