// Base64 printable encoding (RFC 1421, the alphabet of RFC 4648) as the kit
// does it: the encoder writes four-character groups, "=" padded, without
// line breaks; the decoder skips tab, line feed, carriage return and space,
// and refuses any other character outside the alphabet, a last group that
// is not complete, and "=" anywhere but the last two places of the last
// group.  Each step appends to `out` and leaves the coder unchanged when it
// fails.
#ifndef KRYSOFTWARE_BASE64RECODER_H
#define KRYSOFTWARE_BASE64RECODER_H

#include "secretbytes.h"

#include <cstddef>

class Base64Encoder {
public:
    void init();
    // Bytes that update would append for `len` more input bytes.
    std::size_t updateLength(std::size_t len) const;
    void update(const unsigned char* in, std::size_t len, SecretBytes& out);
    std::size_t finalLength() const;
    void final(SecretBytes& out);

private:
    unsigned char held_[3] = {};
    unsigned heldCount_ = 0;
};

class Base64Decoder {
public:
    void init();
    // False on text the decoder refuses; `out` and the state are then unchanged.
    bool update(const unsigned char* in, std::size_t len, SecretBytes& out);
    bool final(SecretBytes& out);

private:
    struct State {
        unsigned char group[4] = {};
        unsigned groupCount = 0;
        unsigned char last[3] = {};  // the latest whole group, held back
        unsigned lastCount = 0;
        bool padded = false;  // the latest group carried "=": nothing may follow
    };
    static bool feed(State& s, unsigned char c, SecretBytes& out);
    static bool closeGroup(State& s, SecretBytes& out);

    State state_;
};

#endif
