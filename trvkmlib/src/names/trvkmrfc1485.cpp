// The RFC 1485 string form of names: value quoting and the parser.  A
// backslash escapes the character after it (quote marks and separators
// included), inside and outside double quotes.
#include "trvkmdn.h"

#include "trvkmguard.h"

#include "trverrorcodes.h"

#include <cstring>
#include <string>

namespace {

const char kEscape = '\\';
const char kQuote = '"';

// Does not return, so the code after each argument check may use the pointers.
void invalidArgument(int line)
{
    throw TRVException(TRVKM_CMS_SOURCE, line, TRV_ERR_INVALID_ARGUMENT, "null text");
}

char* copyOf(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(TRVKM_Malloc(unsigned(length + 1)));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Whether a quoted section opened at text[open] closes, escapes skipped.
bool closes(const char* text, size_t open)
{
    // NormalizeDelimit passes the position of a ';' inside the section, not of its opening quote;
    // the answer is the same, as no closing quote lies between them.
    for (size_t i = open + 1; text[i] != '\0'; ++i) {
        if (text[i] == kEscape && text[i + 1] != '\0')
            ++i;
        else if (text[i] == kQuote)
            return true;
    }
    return false;
}

// A piece [begin, begin + length) of text, its separator cut off unless it
// is the text's last character; sets *last when the piece ends the text.
std::string pieceOf(const char* text, size_t length, char separator, bool* last)
{
    *last = text[length] == '\0';
    // For "a,b" the length found is 2 and the piece is "a". For "a," the comma ends the text and
    // stays in the piece.
    if (length > 0 && text[length - 1] == separator && !*last)
        --length;
    return std::string(text, length);
}

}  // namespace

int NeedQuoteCheck(char* value, unsigned int length)
{
    if (value == nullptr || length == 0)
        return 0;
    // Blanks at either end need quotes because TrimBlank would strip them when the string is
    // parsed again.
    if (value[0] == ' ' || value[length - 1] == ' ')
        return 1;
    // strchr also finds the terminating NUL of the set, so a NUL within the value has to be ruled
    // out separately. A backslash alone asks for no quotes, as escaping it is enough.
    for (unsigned int i = 0; i < length; ++i)
        if (std::strchr(",+=\"<>#;/\r\n", value[i]) != nullptr && value[i] != '\0')
            return 1;
    return 0;
}

// Writes the part after the type, equals sign included: Smith, J becomes ="Smith, J" and a\b
// becomes =a\\b. The result comes from new[], unlike the parser's blocks, so the caller must
// release it with delete[].
void MakeRFC1485String(const char* value, int length, char** out)
{
    if (value == nullptr || out == nullptr || length < 0)
        invalidArgument(__LINE__);
    const bool quoted = NeedQuoteCheck(const_cast<char*>(value), unsigned(length)) != 0;
    std::string text("=");
    if (quoted)
        text += kQuote;
    for (int i = 0; i < length; ++i) {
        if (value[i] == kQuote || value[i] == kEscape)
            text += kEscape;
        text += value[i];
    }
    if (quoted)
        text += kQuote;
    *out = new char[text.size() + 1];
    std::memcpy(*out, text.c_str(), text.size() + 1);
}

// Cuts trailing blanks in place but skips leading ones by moving the pointer, so the result may
// point inside the caller's block and must not be freed in its place.
char* TrimBlank(char* text)
{
    if (text == nullptr)
        invalidArgument(__LINE__);
    while (*text == ' ')
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        text[--length] = '\0';
    return text;
}

// Drops unescaped quotes wherever they stand and resolves escapes: "a\"b" in quotes comes out as
// a"b. The copy never outgrows the input, so one block of its length plus the NUL is enough.
int RemoveQuote(char** out, char* text, int* hadQuote)
{
    if (out == nullptr || text == nullptr)
        invalidArgument(__LINE__);
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(TRVKM_Malloc(unsigned(length + 1)));
    if (copy == nullptr)
        return RFC1485_NO_MEMORY;
    size_t at = 0;
    int quotes = 0;
    for (size_t i = 0; i < length; ++i) {
        // A backslash that is the last character has nothing to escape and is copied as it is.
        if (text[i] == kEscape && i + 1 < length)
            copy[at++] = text[++i];
        else if (text[i] == kQuote)
            ++quotes;
        else
            copy[at++] = text[i];
    }
    copy[at] = '\0';
    if (hadQuote != nullptr)
        *hadQuote = quotes > 0;
    *out = copy;
    return 0;
}

// Turns each ';' outside quotes into ',' in place, so that ParseRDNSeq has one separator to look
// for. A ';' ending the text is left alone.
int NormalizeDelimit(char** text)
{
    if (text == nullptr || *text == nullptr)
        invalidArgument(__LINE__);
    char* s = *text;
    bool quoted = false;
    // Whether the open quoted part has its partner is looked up once, at
    // its first ';': a lookup for every ';' would make the parse quadratic.
    enum { UNKNOWN, CLOSES, UNCLOSED } partner = UNKNOWN;
    for (size_t i = 0; s[i] != '\0'; ++i) {
        if (s[i] == kEscape && s[i + 1] != '\0') {
            ++i;
        } else if (s[i] == kQuote) {
            quoted = !quoted;
            // Each quote mark starts or ends a section, so what was found out about the previous
            // one no longer holds.
            partner = UNKNOWN;
        } else if (s[i] == ';') {
            if (quoted && partner == UNKNOWN)
                partner = closes(s, i) ? CLOSES : UNCLOSED;
            if (quoted && partner == UNCLOSED)
                return RFC1485_UNBALANCED_QUOTE_SEMICOLON;
            if (!quoted && s[i + 1] != '\0')
                s[i] = ',';
        }
    }
    return 0;
}

// The length counts the separator, so the caller steps to the next piece by adding it. Without a
// separator it is the whole rest of the text.
int FindNextSeparator(char* text, int* length, char separator)
{
    if (text == nullptr || length == nullptr)
        invalidArgument(__LINE__);
    bool quoted = false;
    bool separatorInQuote = false;
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (text[i] == kEscape && text[i + 1] != '\0') {
            ++i;
        } else if (text[i] == kQuote) {
            quoted = !quoted;
            // Only separators after the latest quote mark count: an open quote with none after it
            // is accepted to the end of the text.
            separatorInQuote = false;
        } else if (text[i] == separator) {
            if (!quoted) {
                *length = int(i + 1);
                return 0;
            }
            separatorInQuote = true;
        }
    }
    // An open quote with a separator after it has lost its partner.
    if (quoted && separatorInQuote) {
        *length = 0;
        return RFC1485_UNBALANCED_QUOTE;
    }
    *length = int(i);
    return 0;
}

// Splits at the first unescaped '=', so CN=a=b gives type CN and value a=b. The text is modified,
// and on failure no type is left for the caller to free.
int ParseObject(char* text, char** type, char** value)
{
    if (text == nullptr || type == nullptr || value == nullptr)
        invalidArgument(__LINE__);
    char* equals = nullptr;
    for (char* c = text; *c != '\0' && equals == nullptr; ++c) {
        if (*c == kEscape && c[1] != '\0')
            ++c;
        else if (*c == '=')
            equals = c;
    }
    if (equals == nullptr)
        return RFC1485_NO_EQUALS;
    *equals = '\0';
    char* typeText = TrimBlank(text);
    // Trimmed before the quotes come off, so blanks inside the quotes survive.
    char* valueText = TrimBlank(equals + 1);
    *type = copyOf(typeText, std::strlen(typeText));
    if (*type == nullptr)
        return RFC1485_NO_MEMORY;
    if (int rc = RemoveQuote(value, valueText, nullptr)) {
        TRVKM_Free(*type);
        *type = nullptr;
        return rc;
    }
    return 0;
}

// Empty text gives a null list and success. On failure the nodes built so far are freed and *out
// is not written.
int ParseRDN(char* text, RDN** out)
{
    if (text == nullptr || out == nullptr)
        invalidArgument(__LINE__);
    RDN* first = nullptr;
    RDN** tail = &first;
    bool last = *text == '\0';
    while (!last) {
        int length = 0;
        int rc = FindNextSeparator(text, &length, '+');
        std::string piece;
        if (rc == 0)
            piece = pieceOf(text, size_t(length), '+', &last);
        RDN* node = rc == 0 ? static_cast<RDN*>(TRVKM_Calloc(1, sizeof(RDN))) : nullptr;
        if (rc == 0 && node == nullptr)
            rc = RFC1485_NO_MEMORY;
        if (rc == 0) {
            *tail = node;
            // The node is linked before it is parsed, so that FreeRDNList reaches it if
            // ParseObject fails.
            tail = &node->next;
            rc = ParseObject(&piece[0], &node->type, &node->value);
        }
        if (rc != 0) {
            FreeRDNList(first);
            return rc;
        }
        text += length;
    }
    *out = first;
    return 0;
}

int ParseRDNSeq(char* text, RDNSeq** out)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "ParseRDNSeq()");
    // Null text counts as success and leaves *out unwritten, so a caller must set it beforehand.
    if (text == nullptr)
        return 0;
    if (out == nullptr)
        invalidArgument(__LINE__);
    // The parse writes into its input, so it works on a copy and the caller's text stays
    // unchanged.
    std::string copy(text);
    char* work = &copy[0];
    if (int rc = NormalizeDelimit(&work))
        return rc;
    RDNSeq* list = nullptr;
    RDNSeq** tail = &list;
    bool last = *work == '\0';
    while (!last) {
        int length = 0;
        int rc = FindNextSeparator(work, &length, ',');
        std::string piece;
        if (rc == 0)
            piece = pieceOf(work, size_t(length), ',', &last);
        RDNSeq* node = rc == 0 ? static_cast<RDNSeq*>(TRVKM_Calloc(1, sizeof(RDNSeq))) : nullptr;
        if (rc == 0 && node == nullptr)
            rc = RFC1485_NO_MEMORY;
        if (rc == 0) {
            *tail = node;
            tail = &node->next;
            // An empty piece, as between the commas of CN=a,,O=b, leaves a node whose rdn is null.
            rc = ParseRDN(&piece[0], &node->rdn);
        }
        if (rc != 0) {
            FreeRDNSeqList(list);
            return rc;
        }
        work += length;
    }
    *out = ReverseRDNSeqList(list);
    return 0;
}

// Relinks the nodes in place, so the old head becomes the tail: CN=a,O=b,C=c is handed out by
// ParseRDNSeq as C, O, CN.
RDNSeq* ReverseRDNSeqList(RDNSeq* list)
{
    RDNSeq* reversed = nullptr;
    while (list != nullptr) {
        RDNSeq* next = list->next;
        list->next = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}

// Next is read before the node is freed, as the node may not be touched afterwards.
void FreeRDNList(RDN* list)
{
    while (list != nullptr) {
        RDN* next = list->next;
        TRVKM_Free(list->type);
        TRVKM_Free(list->value);
        TRVKM_Free(list);
        list = next;
    }
}

void FreeRDNSeqList(RDNSeq* list)
{
    while (list != nullptr) {
        RDNSeq* next = list->next;
        FreeRDNList(list->rdn);
        TRVKM_Free(list);
        list = next;
    }
}

int RDNSeqGetCount(RDNSeq* list)
{
    int count = 0;
    for (; list != nullptr; list = list->next)
        ++count;
    return count;
}
