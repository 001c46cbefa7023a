// The names family's public functions: TRVKM_DNItem, its text forms, the
// X.500 name built from it and the item taken apart from a name, and the
// character-set conversions.
#include "trvkmdn.h"
#include "trvkmdnder.h"

#include "trvkmguard.h"
#include "trvkmtakenapartfield.h"
#include "trvkmtakenaparttypes.h"

#include "asn_x500name.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvutility.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {

// The item strings live in buffers of this size.
const size_t kTextSize = 1024;

// Keywords in writing order (CN first, C last).
struct Field {
    TRVASNOID::Type type;
    const char* keyword;
    char* TRVKM_DNItem::*member;
};
// The order of the rows is the order of the written text, and TRVKM_FreeDNItem walks the same rows
// to free the members. CN has to stay first, because convertItem writes it without a separator and
// puts one before each later field.
const Field kFields[] = {
    {TRVASNOID::CommonName, "CN", &TRVKM_DNItem::commonName},
    {TRVASNOID::OrganizationUnitName, "OU", &TRVKM_DNItem::organizationUnitName},
    {TRVASNOID::OrganizationName, "O", &TRVKM_DNItem::organizationName},
    {TRVASNOID::LocalityName, "L", &TRVKM_DNItem::localityName},
    {TRVASNOID::StateOrProvinceName, "ST", &TRVKM_DNItem::stateOrProvinceName},
    {TRVASNOID::PostalCode, "PC", &TRVKM_DNItem::postalCode},
    {TRVASNOID::CountryName, "C", &TRVKM_DNItem::countryName},
};

// These are the ASN.1 universal tag numbers of the string types, compared with what get_codeset
// returns.
const unsigned long kPrintable = 19, kT61 = 20, kIA5 = 22, kUTF8 = 12;

[[noreturn]] void raiseASN(int line, int code)
{
    throw TRVASNException(TRVKM_CMS_SOURCE, line, code, "");
}

// Overwrites the bytes before they go back to the heap. explicit_bzero is used because a plain
// memset just before a free may be optimised away. length must not exceed the block's size.
void freeWiped(unsigned char* bytes, unsigned int length)
{
    if (bytes != nullptr)
        explicit_bzero(bytes, length);
    TRVKM_Free(bytes);
}

// Adds one field to text, or nothing at all, not even the separator, when the value is blank.
// Failures are thrown as int, which convertItem catches and turns into a return code. The
// separator is written only when separate is exactly 1, and then even if text is still empty.
void appendValue(const char* value, TRVASNOID::Type type, char* text, const char* separator,
                 unsigned char separate)
{
    if (text == nullptr)
        throw int(TRVKM_ERR_NULL_PARAMETER);
    if (KMCMS_IsEmptyString(value))
        return;
    std::unique_ptr<char, void (*)(void*)> keyword(KMCMS_GetDNNameFieldTag(type), TRVKM_Free);
    if (!keyword)
        throw int(TRVKM_ERR_DN_TAG_NULL);
    // MakeRFC1485String hands back an array that is released with delete[], unlike the keyword,
    // which goes back through TRVKM_Free.
    char* quoted = nullptr;
    MakeRFC1485String(value, int(std::strlen(value)), &quoted);
    std::unique_ptr<char[]> owner(quoted);
    const size_t grows = (separate == 1 ? std::strlen(separator) : 0) + std::strlen(keyword.get()) + std::strlen(quoted);
    // Everything to be added is measured before the first strcat, so a field that does not fit
    // leaves text unchanged. At most 1023 characters fit, with the last byte for the NUL: 1000
    // present and 24 more throws, 23 more is accepted.
    if (std::strlen(text) + grows > kTextSize - 1)
        throw int(TRVKM_ERR_INVALID_DN_INPUT);
    if (separate == 1)
        std::strcat(text, separator);
    std::strcat(text, keyword.get());
    std::strcat(text, quoted);
}

// Shared by both text forms, which differ only in the separator. Once the pointers are checked
// *out is set to null, so a failure after that never leaves an old pointer in it. On success the
// caller frees *out with TRVKM_Free.
int convertItem(const TRVKM_DNItem* item, char** out, const char* separator)
{
    if (item == nullptr || out == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *out = nullptr;
    // Common name and country are mandatory. Since CN is known not to be blank, text is never
    // empty when the later fields put their separators in front. With only CN and C filled, the
    // five blank fields between them add nothing and one separator is written.
    if (KMCMS_IsEmptyString(item->commonName))
        return TRVKM_ERR_DN_CN_NULL;
    if (KMCMS_IsEmptyString(item->countryName))
        return TRVKM_ERR_DN_C_NULL;
    try {
        char text[kTextSize] = "";
        for (const Field& field : kFields)
            appendValue(item->*field.member, field.type, text, separator, field.type != TRVASNOID::CommonName);
        *out = TRVKM_Strdup(text);
        return *out != nullptr ? 0 : int(TRVKM_ERR_MEMORY_ALLOCATE);
    } catch (int code) {
        // Only the missing keyword keeps its own code; the other thrown codes, such as the one for
        // a text that is too long, are reported as invalid input.
        return code == TRVKM_ERR_DN_TAG_NULL ? code : int(TRVKM_ERR_INVALID_DN_INPUT);
    } catch (const TRVException& failure) {
        return KMCMS_GetErrorCode(failure);
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
}

// Copies the buffer's bytes into a terminated block that outlives the caller's stack room. Unlike
// the TRVKM_Malloc it uses, it raises when memory runs out, so its callers need no null check.
// They pass the block on to be freed with TRVKM_Free.
char* textOf(const buffer_t& buffer)
{
    auto* copy = static_cast<char*>(TRVKM_Malloc(unsigned(buffer.length + 1)));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, buffer.data, buffer.length);
    copy[buffer.length] = '\0';
    return copy;
}

// The value's text as KMCMS_GetAsString gives it, handed to take as its
// characters up to the first NUL, without a TRVString of its own; take is
// not called where only printable text is asked for and the value is of
// another set.
template <class Take>
void withValueText(const asn_directoryString& value, unsigned char printableOnly, Take take)
{
    const unsigned long codeset = value.get_codeset();
    if (printableOnly && codeset != kPrintable)
        return;
    // Names' values are short: most are converted without an allocation.
    unsigned char room[128];
    buffer_t text(room, sizeof room, ASN_ORDINARY);
    int rc = 0;
    switch (codeset) {
    case kPrintable: rc = value.get_value_printable(text); break;
    case kIA5: rc = value.get_value_IA5(text); break;
    case kUTF8: rc = value.get_value_UTF8(text); break;
    // T.61 as its characters in UTF-8, as UTF8String values come; only
    // T.61 beyond Latin-1, which has no such form here, as its own bytes.
    case kT61:
        rc = value.get_value_UTF8(text);
        if (rc != 0) {
            // Drops whatever the failed conversion may have left in the buffer, so that the T.61
            // bytes start at its beginning.
            text.truncate(0);
            rc = value.get_value_T61(text);
        }
        break;
    default: {
        // A value of any other string type is given as the hex digits of its whole encoding, tag
        // and length included. A BMPString holding "A" is encoded as 1E 02 00 41 and gives eight
        // digits.
        const TRVBuffer der = TRVASNUtility::getDEREncoding(value);
        const TRVString hex = TRVUtility::binaryToHexString(r_buffer_t(der.getValue(), der.getLength()));
        take(hex.c_str(), std::strlen(hex.c_str()));
        return;
    }
    }
    if (rc != 0)
        raiseASN(__LINE__, rc);
    const char* characters = reinterpret_cast<const char*>(text.data);
    // Text after an embedded NUL is not handed on: five bytes "ab", NUL, "cd" give a length of 2.
    // For an empty value data is not read at all. The characters live in this function's own
    // buffer, so take has to copy what it wants to keep.
    take(characters, text.length != 0 ? strnlen(characters, text.length) : 0);
}

// The attributes of an RDN whose fields are kept without an allocation.
const unsigned kPartsRoom = 16;

[[noreturn]] void raiseEncoding(int line)
{
    raiseASN(line, ASN_INVALID_ENCODING);
}

// The types of the RDN's attributes matched from its write: the type of
// each is the first element of its SEQUENCE, an OBJECT IDENTIFIER.
void fieldsFromWrite(const KMCMSDERPart& rdn, int count, int* fields)
{
    // fields[a] is later paired with the RDN's a-th attribute object, so the write must hold the
    // attributes in the same order as the objects.
    unsigned long at = 0;
    KMCMSDERPart ava, type;
    int a = 0;
    for (; rdn.nextChild(at, ava); ++a) {
        unsigned long first = 0;
        // Testing a against count comes first and keeps the store below inside the caller's array,
        // even when the write holds more attributes than the object.
        if (a >= count || !ava.nextChild(first, type) || type.identifier() != 0x06)
            raiseEncoding(__LINE__);
        fields[a] = KMCMSTakenApartTypes::known().fieldOf(type.contentBytes(), type.contentLength());
    }
    // Fewer attributes in the write than in the object would leave entries of fields unset, so
    // that is refused too.
    if (a != count)
        raiseEncoding(__LINE__);
}

void fieldsFromObjects(const asn_RDN& rdn, int* fields)
{
    // Fills fields as fieldsFromWrite does, but from the decoded types. A negative entry stands
    // for a type that belongs to none of the fields.
    for (int a = 0; a < rdn.get_child_count(); ++a)
        fields[a] = KMCMSTakenApartTypes::known().fieldOf(rdn.get_element(a)->type);
}


// One value of the field's type: its text as KMCMS_GetAsString gives it;
// a value that cannot be converted fails the field.
void addValue(KMCMSTakenApartField& field, const asn_directoryString& value, int rdn, unsigned char printableOnly)
{
    // Nothing escapes from here: the exception is stored with the field, and the pass over the
    // other attributes goes on.
    try {
        withValueText(value, printableOnly, [&](const char* text, size_t length) {
            if (printableOnly)
                field.keepFirst(text, length);
            else
                field.join(text, length, rdn);
        });
    } catch (...) {
        field.fail(std::current_exception());
    }
}

// One pass over the name: each attribute's type is matched and its value
// converted once.  der, where given, is the name's write: the types are
// then matched by their contents octets.
void takeApart(const asn_x500name& name, const KMCMSDERPart* der, char** const* outputs, unsigned char printableOnly)
{
    const int rdnCount = name.get_child_count();
    unsigned long at = 0;
    KMCMSDERPart written;
    KMCMSTakenApartField gathered[KMCMSTakenApartTypes::kCount];
    for (int r = 0; r < rdnCount; ++r) {
        // The write is walked in step with the objects, one child for each RDN. Running out of
        // children early means that the two do not describe the same name.
        if (der != nullptr && !der->nextChild(at, written))
            raiseEncoding(__LINE__);
        const asn_RDN* rdn = name.get_element(r);
        const int avaCount = rdn->get_child_count();
        // The heap is used only for an RDN of more than 16 attributes; otherwise many stays null
        // and the array on the stack serves.
        std::unique_ptr<int[]> many(avaCount > int(kPartsRoom) ? new int[avaCount] : nullptr);
        int few[kPartsRoom];
        int* const fields = many ? many.get() : few;
        if (der != nullptr)
            fieldsFromWrite(written, avaCount, fields);
        else
            fieldsFromObjects(*rdn, fields);
        for (int a = 0; a < avaCount; ++a) {
            const int field = fields[a];
            // Asking wantsMore first avoids converting a value whose field would not use it.
            if (field >= 0 && gathered[field].wantsMore())
                addValue(gathered[field], rdn->get_element(a)->value, r, printableOnly);
        }
    }
    // An RDN left over in the write is as much a mismatch as a missing one.
    if (der != nullptr && der->nextChild(at, written))
        raiseEncoding(__LINE__);
    // The outputs are set only after the whole name has been walked, so a mismatch raised above
    // leaves them untouched.
    for (int field = 0; field < KMCMSTakenApartTypes::kCount; ++field)
        *outputs[field] = gathered[field].release();
}

}  // namespace

// Clears an item that the caller has already allocated; it allocates nothing. Pointers held by the
// item are overwritten, not freed, so a filled item would lose its strings.
void TRVKM_InitDNItem(TRVKM_DNItem** item)
{
    if (item != nullptr && *item != nullptr)
        std::memset(*item, 0, sizeof **item);
}

void TRVKM_FreeDNItem(TRVKM_DNItem* item)
{
    if (item == nullptr)
        return;
    // Each member must be null or a block from the TRVKM allocator. That is why a new item is
    // zeroed before anything is stored in it: it can then be freed at any stage of being filled.
    for (const Field& field : kFields)
        TRVKM_Free(item->*field.member);
    for (char* optional : item->optionalFields)
        TRVKM_Free(optional);
    freeWiped(item->nameBER, item->nameBERLen);
    TRVKM_Free(item);
}

void TRVKM_A2E(char* buffer, int length)
{
    KMCMS_A2E(buffer, length);
}

void TRVKM_E2A(char* buffer, int length)
{
    KMCMS_E2A(buffer, length);
}

// Null, "" and a run of spaces count as empty. Other white space does not: a single tab is a
// value.
bool KMCMS_IsEmptyString(const char* text)
{
    if (text == nullptr)
        return true;
    while (*text == ' ')
        ++text;
    return *text == '\0';
}

// The caller frees the copy with TRVKM_Free. Null stands both for a type without a row in the
// table and for a failed copy, and appendValue reports the two alike.
char* KMCMS_GetDNNameFieldTag(TRVASNOID::Type type)
{
    for (const Field& field : kFields)
        if (field.type == type)
            return TRVKM_Strdup(field.keyword);
    return nullptr;
}

// text must be a terminated string in a buffer of at least 1024 bytes, since that is the limit the
// length check assumes. A failure is thrown as int, not returned.
void KMCMS_AppendRFC1485String(const char* value, TRVASNOID::Type type, char* text, unsigned char separate)
{
    appendValue(value, type, text, ", ", separate);
}

void KMCMS_AppendRFC2253String(const char* value, TRVASNOID::Type type, char* text, unsigned char separate)
{
    appendValue(value, type, text, "/", separate);
}

int KMCMS_ConvertDNItemTo1485String(const TRVKM_DNItem* item, char** out)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ConvertDNItemTo1485String()");
    return convertItem(item, out, ", ");
}

int KMCMS_ConvertDNItemTo2253String(const TRVKM_DNItem* item, char** out)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ConvertDNItemTo2253String()");
    return convertItem(item, out, "/");
}

// Builds the name by way of the "/" text form, so the item needs a common name and a country here
// as well. Failures come as two kinds of exception: an int when the text cannot be made, and a
// TRVASNException when the name refuses it. The return value is always 0.
int KMCMS_BuildName(const TRVKM_DNItem& item, asn_x500name& name)
{
    char* text = nullptr;
    if (int rc = KMCMS_ConvertDNItemTo2253String(&item, &text))
        throw rc;
    std::unique_ptr<char, void (*)(void*)> owner(text, TRVKM_Free);
    if (int rc = name.set_rdn_bigendian(0))
        raiseASN(__LINE__, rc);
    if (int rc = name.set_value_C(text, '?'))
        raiseASN(__LINE__, rc);
    return 0;
}

TRVString KMCMS_GetAsString(const asn_directoryString& value, unsigned char printableOnly)
{
    // Stays empty when printableOnly is set and the value is not a PrintableString, because the
    // callback is then not run. A caller cannot tell this from an empty value.
    TRVString out;
    withValueText(value, printableOnly, [&out](const char* text, size_t length) {
        out = TRVString(text, static_cast<unsigned int>(length));
    });
    return out;
}

// Gives the values of one attribute type as a single text. Values in the same RDN are joined with
// " + " and those of different RDNs with ", ": A and B in one RDN and C in the next give "A + B,
// C". With printableOnly the first value that is not empty is returned alone. A type that does not
// occur gives an empty string.
TRVString KMCMS_GetDNString(const asn_x500name& name, const unsigned long* oid, unsigned int oidLength,
                            unsigned char printableOnly)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetDNString()");
    std::string joined;
    for (int r = 0; r < name.get_child_count(); ++r) {
        const asn_RDN* rdn = name.get_element(r);
        bool inThisRdn = false;
        for (int a = 0; a < rdn->get_child_count(); ++a) {
            const asn_AVA* ava = rdn->get_element(a);
            if (!ava->type.is_equal(oid, oidLength))
                continue;
            const TRVString text = KMCMS_GetAsString(ava->value, printableOnly);
            if (printableOnly) {
                if (text.length() > 0)
                    return text;
                continue;
            }
            // inThisRdn is tested as well because the first value of an RDN may be empty: an empty
            // value followed by B in the same RDN still gives " + B".
            if (!joined.empty() || inThisRdn)
                joined += inThisRdn ? " + " : ", ";
            joined += text.c_str();
            inThisRdn = true;
        }
    }
    return TRVString(joined.c_str());
}

void KMCMS_TakeApartDN(const asn_x500name& name, char*& commonName, char*& countryName, char*& localityName,
                       char*& stateName, char*& organizationName, char*& organizationUnitName, char*& postalCode,
                       char*& emailAddress, unsigned char printableOnly)
{
    // Cleared first, so that the caller finds null, not an old pointer, wherever no text is stored
    // or an exception ends the call.
    commonName = countryName = localityName = stateName = nullptr;
    organizationName = organizationUnitName = postalCode = emailAddress = nullptr;
    // takeApart stores by field index, so this order has to match the numbering of
    // KMCMSTakenApartTypes. Two entries swapped would compile and put texts into the wrong
    // arguments.
    char** const outputs[KMCMSTakenApartTypes::kCount] = {
        &commonName, &countryName, &localityName, &stateName, &postalCode, &emailAddress, &organizationName,
        &organizationUnitName};
    takeApart(name, nullptr, outputs, printableOnly);
}

TRVKM_DNItem* KMCMS_GetDNFromAsnName(const asn_x500name& name)
{
    // der has to live until the call below returns. The item receives its own copy of the bytes
    // and does not depend on der afterwards.
    const TRVBuffer der = TRVASNUtility::getDEREncoding(name);
    return KMCMS_GetDNFromAsnName(name, KMCMSDERPart(der.getValue(), der.getLength()));
}

TRVKM_DNItem* KMCMS_NewDNItem(const KMCMSDERPart& der)
{
    auto* item = static_cast<TRVKM_DNItem*>(TRVKM_Malloc(sizeof(TRVKM_DNItem)));
    if (item == nullptr)
        throw std::bad_alloc();
    TRVKM_InitDNItem(&item);
    // An empty encoding still gets a block of one byte, so nameBER is never null in a finished
    // item. TRVKM_Malloc is asked for a non-zero size in either case.
    item->nameBER = static_cast<unsigned char*>(TRVKM_Malloc(der.length() > 0 ? unsigned(der.length()) : 1));
    if (item->nameBER == nullptr) {
        // The item was zeroed above, so freeing it here meets only null members and a length of 0.
        TRVKM_FreeDNItem(item);
        throw std::bad_alloc();
    }
    std::memcpy(item->nameBER, der.bytes(), der.length());
    item->nameBERLen = unsigned(der.length());
    return item;
}

// der must be the encoding of this very name: the types are read from der and the values from the
// name's objects. Differing counts of RDNs or attributes raise ASN_INVALID_ENCODING, but another
// name of the same shape would go unnoticed. The caller frees the item with TRVKM_FreeDNItem.
TRVKM_DNItem* KMCMS_GetDNFromAsnName(const asn_x500name& name, const KMCMSDERPart& der)
{
    TRVKM_DNItem* const item = KMCMS_NewDNItem(der);
    try {
        char** outputs[KMCMSTakenApartTypes::kCount];
        KMCMSTakenApartTypes::outputsOf(*item, outputs);
        takeApart(name, &der, outputs, 0);
    } catch (...) {
        // Texts already stored in the item are freed with it, so an exception leaves nothing
        // behind for the caller to release.
        TRVKM_FreeDNItem(item);
        throw;
    }
    return item;
}

char* KMCMS_GetOIDString(const asn_oid& oid)
{
    unsigned char room[64];
    buffer_t text(room, sizeof room, ASN_ORDINARY);
    if (int rc = oid.display(text))
        raiseASN(__LINE__, rc);
    return textOf(text);
}

// Falls back to KMCMS_GetOIDString when the identifier has no name to display, so an unknown one
// is not an error here. The caller frees the text with TRVKM_Free.
char* KMCMS_GetOIDNameString(const asn_oid& oid)
{
    unsigned char room[64];
    buffer_t text(room, sizeof room, ASN_ORDINARY);
    if (oid.display_name(text) != 0)
        return KMCMS_GetOIDString(oid);
    return textOf(text);
}

// For callers that already have the text to fall back on, which saves a second conversion. dotted
// is copied, so the result is freed with TRVKM_Free whichever way it was made.
char* KMCMS_GetOIDNameString(const asn_oid& oid, const char* dotted)
{
    unsigned char room[64];
    buffer_t text(room, sizeof room, ASN_ORDINARY);
    if (oid.display_name(text) == 0)
        return textOf(text);
    char* copy = TRVKM_Strdup(dotted);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}
