// The DER the kit reads and writes itself: the plain encodings of RSA and
// DSA keys.  Key bytes so never pass through libcrypto's encoders and
// decoders, which build copies of them in blocks they free unwiped (and
// which build a decoder chain on every call, costlier than the key import
// itself).  Reading goes through one bounded cursor that fails without
// moving; writing builds each element in wiped storage.
#ifndef KRYSOFTWARE_KITDER_H
#define KRYSOFTWARE_KITDER_H

#include "secretbytes.h"

#include <cstddef>

namespace kit {
namespace der {

const unsigned char TAG_INTEGER = 0x02;
const unsigned char TAG_BIT_STRING = 0x03;
const unsigned char TAG_OCTET_STRING = 0x04;
const unsigned char TAG_NULL = 0x05;
const unsigned char TAG_OID = 0x06;
const unsigned char TAG_SEQUENCE = 0x30;

struct Span {
    const unsigned char* at;
    const unsigned char* end;
    size_t size() const { return static_cast<size_t>(end - at); }
    bool empty() const { return at == end; }
};

// One element of the given tag, its length in minimal form of up to three
// bytes and within the span; the cursor moves past it only on success.
bool element(Span& in, unsigned char tag, Span& contents);
// A non-negative INTEGER in minimal form: its magnitude without the sign byte.
bool integer(Span& in, Span& magnitude);
// The INTEGER 0.
bool zero(Span& in);
// Exactly these bytes next (a fixed algorithm identifier, say).
bool fixed(Span& in, const unsigned char* bytes, size_t length);

// Appends tag, length and contents.
void append(SecretBytes& out, unsigned char tag, const unsigned char* contents, size_t length);
void append(SecretBytes& out, unsigned char tag, const SecretBytes& contents);
// Appends a non-negative INTEGER of a big-endian magnitude, in minimal form.
void appendInteger(SecretBytes& out, const SecretBytes& magnitude);

} // namespace der
} // namespace kit

#endif
