// Serial numbers of new certificates.  A serial the caller gives is used
// as it stands; one the library picks is positive and minimally encoded
// (RFC 5280, 4.1.2.2).
#include "trvkmcreate.h"

#include "trvkmguard.h"

#include "asn_integer.h"
#include "trvasnexception.h"

#include <cstring>

namespace {

const unsigned int kRandomSerialBytes = 8;

void setContents(const unsigned char* bytes, unsigned int length, asn_integer& serial)
{
    const int rc = serial.set_value(bytes, length);
    if (rc != 0)
        throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, rc, "");
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "0x" and an even number of further characters, each pair two
// hexadecimal digits, read into out up to its 64 bytes; false for any
// other text.
bool readHex(const char* text, size_t length, unsigned char (&out)[KMCMS_MAX_SERIAL_BYTES], unsigned int& count)
{
    if (length <= 2 || length % 2 != 0 || text[0] != '0' || text[1] != 'x')
        return false;
    count = 0;
    for (size_t at = 2; at < length && count < KMCMS_MAX_SERIAL_BYTES; at += 2) {
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return false;
        out[count++] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

}  // namespace

void KMCMS_MakeRandomSerial(asn_integer& serial)
{
    TRVBuffer random = KMCMS_GenerateRandomData(kRandomSerialBytes, nullptr);
    if (random.getLength() != kRandomSerialBytes)
        throw int(TRVKM_ERR_CRYPTO);
    unsigned char bytes[kRandomSerialBytes];
    std::memcpy(bytes, random.getValue(), sizeof bytes);
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7F) | 0x40);
    setContents(bytes, sizeof bytes, serial);
}

void KMCMS_MakeSerialFromText(const char* text, asn_integer& serial)
{
    if (text == nullptr || text[0] == '\0') {
        KMCMS_MakeRandomSerial(serial);
        return;
    }
    const size_t length = std::strlen(text);
    unsigned char bytes[KMCMS_MAX_SERIAL_BYTES];
    unsigned int count = 0;
    if (readHex(text, length, bytes, count)) {
        setContents(bytes, count, serial);
        return;
    }
    const unsigned int taken = length < KMCMS_MAX_SERIAL_BYTES ? unsigned(length) : KMCMS_MAX_SERIAL_BYTES;
    setContents(reinterpret_cast<const unsigned char*>(text), taken, serial);
}

void KMCMS_MakeSerialFromBytes(const unsigned char* bytes, unsigned int length, asn_integer& serial)
{
    if (bytes == nullptr || length == 0) {
        KMCMS_MakeRandomSerial(serial);
        return;
    }
    setContents(bytes, length < KMCMS_MAX_SERIAL_BYTES ? length : KMCMS_MAX_SERIAL_BYTES, serial);
}

void KMCMS_SetIntegerValue(int64_t value, asn_integer& integer)
{
    uint64_t bits = static_cast<uint64_t>(value);
    unsigned char bytes[8];
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
    // Leading bytes that only repeat the sign of the next one go.
    unsigned int first = 0;
    while (first < 7 && ((bytes[first] == 0x00 && (bytes[first + 1] & 0x80) == 0) ||
                         (bytes[first] == 0xFF && (bytes[first + 1] & 0x80) != 0)))
        ++first;
    setContents(bytes + first, 8 - first, integer);
}
