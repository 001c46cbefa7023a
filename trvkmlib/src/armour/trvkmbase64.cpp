// The Base64 codec and the recognition of armour lines.  Decoding skips
// white space anywhere, goes on after a padded group and refuses any other
// character, a group cut short and a group that starts with padding.
#include "trvkmarmour.h"

#include <cstring>
#include <string>

namespace {

// The padding sign sits at index 0 and the symbol for value v at index v + 1, so Base64Map can
// return a plain index: 0 for padding, 1 to 64 for data. kAlphabet starts one further on, which
// lets the encoder index it with 0 to 63 directly.
const char kSymbols[] = "=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char* const kAlphabet = kSymbols + 1;
const int kPad = 0;

// Entry i belongs to message type i + 1, and kFooters must keep the same order, because a type
// found from a header is used to pick its footer.
const char* const kHeaders[] = {
    "-----BEGIN PRIVACY-ENHANCED MESSAGE-----", "-----BEGIN CERTIFICATE-----",
    "-----BEGIN NEW CERTIFICATE REQUEST-----",  "-----BEGIN X509 CERTIFICATE-----",
    "-----BEGIN PKCS #7 SIGNED DATA-----",
};
const char* const kFooters[] = {
    "-----END PRIVACY-ENHANCED MESSAGE-----", "-----END CERTIFICATE-----",
    "-----END NEW CERTIFICATE REQUEST-----",  "-----END X509 CERTIFICATE-----",
    "-----END PKCS #7 SIGNED DATA-----",
};

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Unlike isWhite this leaves line ends out, so Base64Strncasecmp does not run past the end of a
// line.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Folds ASCII letters only, whatever the locale. Going through unsigned char keeps bytes above 127
// positive, so the differences taken from it order them after ASCII.
int fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

// Runs before any other check in the codec, so a later failure leaves the caller with a null
// pointer and length 0. If either pointer is null, neither output is written.
int clearOutputs(unsigned char** out, unsigned int* outLength)
{
    if (out == nullptr || outLength == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *out = nullptr;
    *outLength = 0;
    return 0;
}

std::string normalised(const char* line)
{
    std::string text(line);
    // Line ends are stripped at the back only, blanks and tabs at both ends. Once a last character
    // is found, the search for the first one must succeed too, so the length below cannot wrap.
    const size_t last = text.find_last_not_of("\n\r\t ");
    if (last == std::string::npos)
        return std::string();
    const size_t first = text.find_first_not_of("\t ");
    return text.substr(first, last + 1 - first);
}

// Whether white space alone is left.
bool atEnd(const char* cursor, unsigned int remaining)
{
    // Both parameters are copies, so looking ahead does not move the caller's position.
    while (remaining > 0 && isWhite(*cursor)) {
        ++cursor;
        --remaining;
    }
    return remaining == 0;
}

// One group of four symbols into up to three bytes; -1 when invalid.
int decodeGroup(const char** cursor, unsigned int* remaining, unsigned char* bytes)
{
    int symbol[4];
    for (int i = 0; i < 4; ++i) {
        symbol[i] = Base64Map(cursor, remaining);
        if (symbol[i] < 0 || (i < 2 && symbol[i] == kPad))
            return -1;
    }
    // Taking 1 off turns table indexes into 6-bit values; padding becomes -1, and the returns
    // below come before such a value is used. "TWFu" gives 19, 22, 5, 46 and so the bytes 19*4+1 =
    // 77, 6*16+1 = 97 and 1*64+46 = 110, which is "Man".
    const int a = symbol[0] - 1, b = symbol[1] - 1, c = symbol[2] - 1, d = symbol[3] - 1;
    bytes[0] = static_cast<unsigned char>(a * 4 + b / 16);
    if (symbol[2] == kPad)
        return 1;
    bytes[1] = static_cast<unsigned char>((b % 16) * 16 + c / 4);
    if (symbol[3] == kPad)
        return 2;
    bytes[2] = static_cast<unsigned char>((c % 4) * 64 + d);
    return 3;
}

}  // namespace

int Base64ArmorBufToBuf(unsigned char** out, unsigned int* outLength, const unsigned char* data, unsigned int length)
{
    if (int failure = clearOutputs(out, outLength))
        return failure;
    if (data == nullptr || length == 0)
        return 0;
    // Each started group of three bytes takes four symbols: 4 bytes give 4 * (6 / 3) = 8. The sum
    // is done in 64 bits so that neither length + 2 nor the product wraps before the test against
    // the 32-bit limit. That limit also keeps the loop counter below from wrapping.
    const unsigned long long size = 4ULL * ((length + 2ULL) / 3);
    if (size > 0xFFFFFFFFULL)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    auto* text = static_cast<unsigned char*>(TRVKM_Malloc(static_cast<unsigned int>(size)));
    if (text == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    unsigned char* next = text;
    for (unsigned int at = 0; at < length; at += 3) {
        const unsigned int left = length - at;
        // Missing bytes of the last group count as 0 and are not read. The single byte 77 gives
        // the values 19 and 16 and then two padding signs, "TQ==".
        const unsigned int b0 = data[at], b1 = left > 1 ? data[at + 1] : 0, b2 = left > 2 ? data[at + 2] : 0;
        *next++ = kAlphabet[b0 >> 2];
        *next++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *next++ = left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        *next++ = left > 2 ? kAlphabet[b2 & 63] : '=';
    }
    *out = text;
    *outLength = static_cast<unsigned int>(size);
    return 0;
}

// Skips white space, takes one symbol and moves the caller's cursor past it, even when the symbol
// is invalid. Running out of input also gives -1, which is how decodeGroup notices a group cut
// short.
int Base64Map(const char** cursor, unsigned int* remaining)
{
    if (cursor == nullptr || *cursor == nullptr || remaining == nullptr)
        return -1;
    while (*remaining > 0 && isWhite(**cursor)) {
        ++*cursor;
        --*remaining;
    }
    if (*remaining == 0)
        return -1;
    const char symbol = **cursor;
    ++*cursor;
    --*remaining;
    // strchr would find the terminator of kSymbols for a zero byte and yield index 65, so that
    // byte is ruled out first.
    const char* found = symbol != '\0' ? std::strchr(kSymbols, symbol) : nullptr;
    return found != nullptr ? int(found - kSymbols) : -1;
}

int Base64DearmorBufToBuf(unsigned char** out, unsigned int* outLength, const unsigned char* text,
                          unsigned int length)
{
    if (int failure = clearOutputs(out, outLength))
        return failure;
    if (text == nullptr || length == 0)
        return 0;
    // Every three bytes out take four symbols in, so this bounds the output.
    const unsigned int capacity = (length / 4) * 3;
    // Fewer than four characters give a capacity of 0; one byte is requested then, so that a null
    // result can only mean lack of memory.
    auto* bytes = static_cast<unsigned char*>(TRVKM_Malloc(capacity > 0 ? capacity : 1));
    if (bytes == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    const char* cursor = reinterpret_cast<const char*>(text);
    unsigned int remaining = length;
    unsigned int produced = 0;
    // Testing for the end before each group lets trailing white space finish the text normally
    // instead of counting as a broken group.
    while (!atEnd(cursor, remaining)) {
        const int count = decodeGroup(&cursor, &remaining, bytes + produced);
        if (count < 0) {
            TRVKM_Free(bytes);
            return TRVKM_ERR_BASE64_DECODING;
        }
        produced += unsigned(count);
    }
    // Text of white space alone is no error: it returns 0 and the outputs stay null and 0, as for
    // empty input.
    if (produced == 0) {
        TRVKM_Free(bytes);
        return 0;
    }
    *out = bytes;
    *outLength = produced;
    return 0;
}

void ZapBlankAndNL(char* line)
{
    if (line == nullptr)
        return;
    try {
        const std::string text = normalised(line);
        // The trimmed text is never longer than the line, so it fits in place together with its
        // terminator.
        std::memcpy(line, text.c_str(), text.size() + 1);
    } catch (...) {
        // Without memory for the copy the line stays as it is.
    }
}

int Base64MsgType(const char* line)
{
    if (line == nullptr)
        return TRVKM_BASE64_NONE;
    const std::string text = normalised(line);
    for (int type = 0; type < 5; ++type)
        if (text == kHeaders[type])
            return type + 1;
    // The comparison covers the 10 characters of the prefix; a shorter line simply compares
    // unequal. The match is case-sensitive.
    return text.compare(0, 10, "-----BEGIN") == 0 ? TRVKM_BASE64_OTHER : TRVKM_BASE64_NONE;
}

int Base64MatchFoot(const char* line, int type)
{
    // Type 6 passes this test although there are five footers, so TRVKM_BASE64_OTHER must be 6 for
    // the table lookup below to stay within bounds.
    if (line == nullptr || type < 1 || type > 6)
        return 0;
    const std::string text = normalised(line);
    if (type == TRVKM_BASE64_OTHER)
        return text.compare(0, 8, "-----END") == 0 ? 1 : 0;
    return text == kFooters[type - 1] ? 1 : 0;
}

// Compares the first n characters of the pattern without regard to case or blanks, and ignores
// whatever follows in the line. Blanks in the pattern count towards n: " a b" matches "A B" with n
// = 3. A pattern that ends before n gives 1, a line that ends first gives -1.
int Base64Strncasecmp(const char* line, const char* pattern, int n)
{
    if (line == nullptr || pattern == nullptr)
        return -1;
    for (int i = 0; i < n; ++i) {
        if (pattern[i] == '\0')
            return 1;
        if (isBlank(pattern[i]))
            continue;
        while (isBlank(*line))
            ++line;
        if (*line == '\0')
            return -1;
        const int difference = fold(*line) - fold(pattern[i]);
        if (difference != 0)
            return difference;
        ++line;
    }
    return 0;
}

// The text is static and must not be freed. Types outside 1 to 5, TRVKM_BASE64_OTHER among them,
// have no fixed line and give null.
const char* KMCMS_Base64Header(int type)
{
    return type >= 1 && type <= 5 ? kHeaders[type - 1] : nullptr;
}

const char* KMCMS_Base64Footer(int type)
{
    return type >= 1 && type <= 5 ? kFooters[type - 1] : nullptr;
}
