/*
 * Takes X.509 certificates apart and hands their serial number, names and encodings to callers as
 * plain C records. There are three shapes: a list of tagged elements, a record of name data, and
 * the strings of a session record filled from the peer's certificate. Blocks allocated here come
 * from trv_malloc through allocate and are released with trv_free. The element list and the
 * session strings are gathered in owning objects and handed over at the end, so a failure leaves
 * the caller's output alone. The name record is filled in place instead, and is cleared first and
 * emptied again on failure.
 */
#include "sslcmscertinfo.h"

#include "sslcmsdnparts.h"
#include "sslcmserror.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvbase.h"
#include "trvkryutility.h"
#include "trvtracescope.h"
#include "vslsessioninfo.h"
#include "x509_certificate.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// This is the same name that sslcms.cpp uses, so trace records and exceptions from both files
// appear under one source.
const char kSource[] = "trvssl/src/sslcms";

// The bodies passed in here declare int as their return type, which lets them return error
// constants and 0 side by side without casts.
template <class Body>
int frame(unsigned int line, const char* name, Body&& body)
{
    TRVTraceScope scope(kSource, line, TRVTRACE_SSL, name);
    return cms_runCaught(body);
}

// Base64 of the whole DER must still be counted in an int32_t.
const unsigned kLongestDER = 0x7FFFFFFFu / 4 * 3;

unsigned char* allocate(unsigned size)
{
    // An allocator may answer a request for zero bytes with null, which the next test would take
    // for exhausted memory, so at least one byte is requested. Callers never receive null.
    void* block = trv_malloc(size != 0 ? size : 1, nullptr);
    if (block == nullptr)
        throw std::bad_alloc();
    return static_cast<unsigned char*>(block);
}

unsigned char* copyBytes(const unsigned char* bytes, unsigned length)
{
    unsigned char* copy = allocate(length);
    // The source may be null when the length is 0, and memcpy must not be given a null pointer
    // even for zero bytes. The result is still a block that has to be freed.
    if (length != 0)
        std::memcpy(copy, bytes, length);
    return copy;
}

char* copyText(const TRVString& text)
{
    char* copy = reinterpret_cast<char*>(allocate(text.length() + 1));
    std::memcpy(copy, text.data(), text.length());
    copy[text.length()] = '\0';
    return copy;
}

// Stores an absent part as null instead of an empty string, so users of the name record can test
// the pointer alone.
char* copyTextOrNull(const TRVString& text)
{
    return text.length() != 0 ? copyText(text) : nullptr;
}

// Fills the caller's object and returns it so that a member can be picked in the same expression.
// References taken from the result live only as long as that object.
x509_certificate& decode(const r_buffer_t& der, x509_certificate& certificate)
{
    TRVASNUtility::setDEREncoding(der, certificate);
    return certificate;
}

// "05", "01:ff": the contents octets in 3 x n bytes; null for no octets.
char* serialText(const asn_integer& serial, int32_t& length)
{
    const unsigned char* bytes = nullptr;
    unsigned long n = 0;
    if (int code = serial.get_value(bytes, n))
        throw TRVASNException(kSource, __LINE__, code, "serial number");
    length = 0;
    if (n == 0)
        return nullptr;
    // The limit is 536870911 octets, so 3 x n is at most 1610612733 and fits both the allocation
    // size and the int32_t length.
    if (n > kLongestDER / 3)
        throw int(SSL_ERR_BAD_PARAMETER);
    static const char kDigits[] = "0123456789abcdef";
    // Every octet takes two digits and one more character, a colon or, after the last octet, the
    // terminator. For 01 ff, n is 2 and the six bytes are "01:ff" plus the terminator, with a
    // reported length of 5.
    char* text = reinterpret_cast<char*>(allocate(static_cast<unsigned>(3 * n)));
    for (unsigned long i = 0; i < n; ++i) {
        text[3 * i] = kDigits[bytes[i] >> 4];
        text[3 * i + 1] = kDigits[bytes[i] & 0x0F];
        text[3 * i + 2] = i + 1 < n ? ':' : '\0';
    }
    length = static_cast<int32_t>(3 * n - 1);
    return text;
}

// An attribute type by the arcs of its identifier.
struct AttributeType {
    const TRVASNOID::arc_t* arcs;
    unsigned count;
};

// Counts the arcs with sizeof, which works only while the TRVASNOID values are visible as real
// arrays; for a pointer the division would give a wrong count.
#define TRV_TYPE(value) \
    AttributeType { TRVASNOID::value, sizeof TRVASNOID::value / sizeof(TRVASNOID::arc_t) }

// These constants must stay above the tables that copy them, because objects at namespace scope in
// one file are initialised in the order of their definitions.
const AttributeType kCommonName = TRV_TYPE(VALUE_CommonName);
const AttributeType kCountry = TRV_TYPE(VALUE_CountryName);
const AttributeType kState = TRV_TYPE(VALUE_StateOrProvinceName);
const AttributeType kLocality = TRV_TYPE(VALUE_LocalityName);
const AttributeType kOrganization = TRV_TYPE(VALUE_OrganizationName);
const AttributeType kUnit = TRV_TYPE(VALUE_OrganizationUnitName);
const AttributeType kPostalCode = TRV_TYPE(VALUE_PostalCode);
const AttributeType kEmail = TRV_TYPE(VALUE_EmailAddress);

#undef TRV_TYPE

// A part of a name and the element it becomes.
struct NamePart {
    TRV_CERT_DATA_ID id;
    AttributeType type;
};

// The subject's country comes before its state, the issuer's after it.
const NamePart kSubjectParts[] = {
    {TRV_CERT_SUBJECT_COMMON_NAME, kCommonName},   {TRV_CERT_SUBJECT_COUNTRY, kCountry},
    {TRV_CERT_SUBJECT_STATE_OR_PROVINCE, kState},  {TRV_CERT_SUBJECT_LOCALITY, kLocality},
    {TRV_CERT_SUBJECT_ORGANIZATION, kOrganization}, {TRV_CERT_SUBJECT_ORGANIZATIONAL_UNIT, kUnit},
    {TRV_CERT_SUBJECT_POSTAL_CODE, kPostalCode},   {TRV_CERT_SUBJECT_EMAIL, kEmail},
};
const NamePart kIssuerParts[] = {
    {TRV_CERT_ISSUER_COMMON_NAME, kCommonName},   {TRV_CERT_ISSUER_STATE_OR_PROVINCE, kState},
    {TRV_CERT_ISSUER_COUNTRY, kCountry},          {TRV_CERT_ISSUER_LOCALITY, kLocality},
    {TRV_CERT_ISSUER_ORGANIZATION, kOrganization}, {TRV_CERT_ISSUER_ORGANIZATIONAL_UNIT, kUnit},
    {TRV_CERT_ISSUER_POSTAL_CODE, kPostalCode},   {TRV_CERT_ISSUER_EMAIL, kEmail},
};

// The parts of a name record, in the record's order.
const AttributeType kRecordParts[7] = {kCommonName, kOrganization, kUnit,  kLocality,
                                       kCountry,    kPostalCode,   kEmail};

// The elements collected so far; their values are freed unless handed out.
class ElementList {
public:
    // The largest list cms_getNewCertData builds has 23 elements: the DER, its Base64 and the
    // serial number, then for each of two names a string, an encoding and up to eight parts, 3 + 2
    // x 10.
    ElementList() { m_elements.reserve(23); }
    ~ElementList()
    {
        for (trv_cert_data_element& element : m_elements)
            trv_free(element.data, nullptr);
    }
    // A copy would hold the same value pointers, and both destructors would free them.
    ElementList(const ElementList&) = delete;
    ElementList& operator=(const ElementList&) = delete;

    // Owns data from the moment of the call: if the vector cannot grow, the value is freed here
    // before the exception goes on, so callers need no clean-up of their own.
    void add(TRV_CERT_DATA_ID id, void* data, int32_t length)
    {
        try {
            m_elements.push_back(trv_cert_data_element{id, data, length});
        } catch (...) {
            trv_free(data, nullptr);
            throw;
        }
    }
    void addBytes(TRV_CERT_DATA_ID id, const unsigned char* bytes, unsigned length)
    {
        // The copy gets no terminator, so readers of such an element must go by its length.
        add(id, copyBytes(bytes, length), static_cast<int32_t>(length));
    }
    void addText(TRV_CERT_DATA_ID id, const TRVString& text)
    {
        add(id, copyText(text), static_cast<int32_t>(text.length()));
    }
    // Always adds two elements, even for an empty name, whereas addParts leaves out the parts that
    // are empty.
    void addName(TRV_CERT_DATA_ID stringId, TRV_CERT_DATA_ID derId, const asn_x500name& name)
    {
        addText(stringId, TRVASNUtility::getRFC2253String(name, 0));
        const TRVBuffer der = TRVASNUtility::getDEREncoding(name);
        addBytes(derId, der.getValue(), der.getLength());
    }
    template <unsigned N>
    void addParts(const asn_x500name& name, const NamePart (&parts)[N])
    {
        // The table's order is the order in which the elements appear in the caller's list.
        for (const NamePart& part : parts) {
            const TRVString text = local_getDNString2(name, part.type.arcs, part.type.count);
            if (text.length() != 0)
                addText(part.id, text);
        }
    }

    void handOut(trv_cert_data_element** elements, unsigned* count)
    {
        const unsigned n = static_cast<unsigned>(m_elements.size());
        // Allocated before the list gives anything up: if this throws, the list still owns the
        // values and its destructor frees them.
        auto* array = reinterpret_cast<trv_cert_data_element*>(allocate(n * sizeof(trv_cert_data_element)));
        std::memcpy(array, m_elements.data(), n * sizeof(trv_cert_data_element));
        // Clearing drops the pointers without freeing what they point to, so from here on the new
        // array is the only owner of the values.
        m_elements.clear();
        *elements = array;
        *count = n;
    }

private:
    std::vector<trv_cert_data_element> m_elements;
};

// Frees a string the record held and stores the new one.
void replace(char*& field, char* text)
{
    // The field must hold null or a block from the same allocator; an uninitialised record would
    // have a stray pointer freed here.
    trv_free(field, nullptr);
    field = text;
}

// The thirteen strings, built before any goes into the record.
class CertInfoParts {
public:
    explicit CertInfoParts(const x509_certificate& certificate)
    {
        const TBSCertificate& tbs = certificate.tbsCertificate;
        // serialText insists on reporting a length, but the session record has no use for it.
        int32_t length = 0;
        try {
            m_text[0] = serialText(tbs.serialNumber, length);
            split(tbs.subject, 1);
            split(tbs.issuer, 7);
        } catch (...) {
            release();
            throw;
        }
    }
    ~CertInfoParts() { release(); }
    CertInfoParts(const CertInfoParts&) = delete;
    CertInfoParts& operator=(const CertInfoParts&) = delete;

    void moveInto(vsl_session_info& record)
    {
        // The order must match m_text: the serial number at 0, the subject from 1 to 6 and the
        // issuer from 7 to 12, each name in the order that split uses.
        char** fields[13] = {&record.serialNumber,
                             &record.subjectCommonName,  &record.subjectLocality,
                             &record.subjectStateOrProvince, &record.subjectCountry,
                             &record.subjectOrganization, &record.subjectOrganizationalUnit,
                             &record.issuerCommonName,   &record.issuerLocality,
                             &record.issuerStateOrProvince, &record.issuerCountry,
                             &record.issuerOrganization, &record.issuerOrganizationalUnit};
        // Nothing in this loop allocates, so the record is not left with a mix of two
        // certificates. Parts the new certificate lacks are null and replace the old strings too.
        for (int i = 0; i < 13; ++i) {
            replace(*fields[i], m_text[i]);
            // The record owns the string now; without this the destructor would free it a second
            // time.
            m_text[i] = nullptr;
        }
    }

private:
    // Common name, locality, state or province, country, organisation and
    // unit from position at.
    void split(const asn_x500name& name, int at)
    {
        char** six = m_text + at;
        // The callee takes the country second, while the slots keep it fourth, hence the crossed
        // indexes. For the issuer, at is 7, so its country goes to m_text[10], which moveInto
        // pairs with issuerCountry.
        local_takeApartDN(name, &six[0], &six[3], &six[1], &six[2], &six[4], &six[5]);
    }
    void release()
    {
        for (char*& text : m_text) {
            trv_free(text, nullptr);
            text = nullptr;
        }
    }

    // Starts out all null, so release can run even if the very first string failed.
    char* m_text[13] = {};
};

// Stores each result in the record as soon as it exists, so that when a later step throws, the
// caller's clean-up finds everything made so far. The fields are overwritten without being freed
// and must be empty on entry.
void fillName(const asn_x500name& name, char*& dn, unsigned char*& der, int32_t& derLength, char** parts[7])
{
    dn = copyText(TRVASNUtility::getRFC2253String(name, 0));
    const TRVBuffer encoding = TRVASNUtility::getDEREncoding(name);
    der = copyBytes(encoding.getValue(), encoding.getLength());
    derLength = static_cast<int32_t>(encoding.getLength());
    // Pairs kRecordParts[i] with parts[i] by position alone, so that table and the callers'
    // pointer arrays must be reordered together.
    for (int i = 0; i < 7; ++i)
        *parts[i] = copyTextOrNull(local_getDNString2(name, kRecordParts[i].arcs, kRecordParts[i].count));
}

}  // namespace

int cms_getNewCertData(const unsigned char* der, unsigned length, trv_cert_data_element** elements,
                       unsigned* count)
{
    return frame(__LINE__, "cms_getNewCertData", [&]() -> int {
        // The longest accepted input is 1610612733 bytes; at four characters for every three
        // bytes, its Base64 takes 2147483644, just under the int32_t maximum of 2147483647.
        if (elements == nullptr || count == nullptr || length > kLongestDER)
            return SSL_ERR_BAD_PARAMETER;
        // A null pointer is taken as empty input whatever length came with it.
        const r_buffer_t view(der, der != nullptr ? length : 0);
        ElementList list;
        list.addBytes(TRV_CERT_DER, view.data, static_cast<unsigned>(view.length));
        const TRVBuffer base64 = TRVKRYUtility::encodeData_BASE64(view, nullptr);
        if (base64.getLength() != 0)
            list.addBytes(TRV_CERT_BASE64, base64.getValue(), base64.getLength());
        x509_certificate certificate;
        const TBSCertificate& tbs = decode(view, certificate).tbsCertificate;
        int32_t serialLength = 0;
        // A serial number without octets gives null and so adds no element. Otherwise the list
        // takes over the string.
        if (char* serial = serialText(tbs.serialNumber, serialLength))
            list.add(TRV_CERT_SERIAL_NUMBER, serial, serialLength);
        list.addName(TRV_CERT_SUBJECT_DN_STRING, TRV_CERT_SUBJECT_DN_DER, tbs.subject);
        list.addParts(tbs.subject, kSubjectParts);
        list.addName(TRV_CERT_ISSUER_DN_STRING, TRV_CERT_ISSUER_DN_DER, tbs.issuer);
        list.addParts(tbs.issuer, kIssuerParts);
        list.handOut(elements, count);
        return 0;
    });
}

void cms_freeNewCertData(trv_cert_data_element* elements, unsigned count)
{
    if (elements == nullptr)
        return;
    // The values have to go before the array, since the array holds the only pointers to them. The
    // count must be the one handed out with it.
    for (unsigned i = 0; i < count; ++i)
        trv_free(elements[i].data, nullptr);
    trv_free(elements, nullptr);
}

int cms_getCertDNData(zuvo_cert_dn_data* record, const r_buffer_t& der)
{
    return frame(__LINE__, "cms_getCertDNData", [&]() -> int {
        if (record == nullptr)
            return SSL_ERR_BAD_PARAMETER;
        // Earlier contents are wiped, not freed, so a record that was filled before must first go
        // through cms_freeCertDNData. The wipe comes before the try block so that the clean-up
        // there never meets leftover pointers.
        std::memset(record, 0, sizeof *record);
        try {
            x509_certificate certificate;
            const TBSCertificate& tbs = decode(der, certificate).tbsCertificate;
            zuvo_cert_dn_data& r = *record;
            char** subjectParts[7] = {&r.subjectCommonName, &r.subjectOrganization, &r.subjectOrganizationUnit,
                                      &r.subjectLocality,   &r.subjectCountry,      &r.subjectPostalCode,
                                      &r.subjectEmail};
            fillName(tbs.subject, r.subjectDN, r.subjectDER, r.subjectDERLength, subjectParts);
            char** issuerParts[7] = {&r.issuerCommonName, &r.issuerOrganization, &r.issuerOrganizationUnit,
                                     &r.issuerLocality,   &r.issuerCountry,      &r.issuerPostalCode,
                                     &r.issuerEmail};
            fillName(tbs.issuer, r.issuerDN, r.issuerDER, r.issuerDERLength, issuerParts);
        } catch (...) {
            // Frees whatever the names had received and leaves the record zeroed; the rethrow then
            // lets frame turn the failure into a code.
            cms_freeCertDNData(record);
            throw;
        }
        return 0;
    });
}

int cms_freeCertDNData(zuvo_cert_dn_data* record)
{
    if (record == nullptr)
        return 0;
    // Has to list every pointer that cms_getCertDNData fills, nine for each name; a pointer field
    // added to the record but not here would leak.
    void* blocks[] = {record->subjectDN,         record->subjectDER,          record->subjectCommonName,
                      record->subjectOrganization, record->subjectOrganizationUnit, record->subjectLocality,
                      record->subjectCountry,    record->subjectPostalCode,   record->subjectEmail,
                      record->issuerDN,          record->issuerDER,           record->issuerCommonName,
                      record->issuerOrganization, record->issuerOrganizationUnit, record->issuerLocality,
                      record->issuerCountry,     record->issuerPostalCode,    record->issuerEmail};
    for (void* block : blocks)
        trv_free(block, nullptr);
    // Clears pointers and lengths together, so a second call finds no old pointer to free again.
    std::memset(record, 0, sizeof *record);
    return 0;
}

int cms_getCertInfo(SSLState* state, vsl_session_info* record)
{
    return frame(__LINE__, "cms_getCertInfo", [&]() -> int {
        if (state == nullptr || record == nullptr)
            return SSL_ERR_BAD_PARAMETER;
        unsigned int length = 0;
        const unsigned char* der = GetPeerCert(state->sessionStore, &length);
        // No peer certificate is not an error: the call returns 0 and the record keeps what it
        // had.
        if (der == nullptr || length == 0)
            return 0;
        x509_certificate certificate;
        // All thirteen strings are built before the record is touched, so a certificate that
        // cannot be decoded leaves the earlier strings in place.
        CertInfoParts parts(decode(r_buffer_t(der, length), certificate));
        parts.moveInto(*record);
        return 0;
    });
}
