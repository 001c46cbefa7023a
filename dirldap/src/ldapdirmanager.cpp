/*
 * Fetches certificates and revocation lists from an LDAP directory and returns them decoded in
 * containers the caller owns. Each lookup runs through query, which turns the X.500 name into a
 * search base, has searchAttribute bind if needed and search, and then reads the client's result
 * through LDAPSearchResults into decodeValue. The lookups share one client, so a result must be
 * read before the next search begins. Whether a failed search throws or leaves the container empty
 * depends on the error level in the connection settings.
 */
#include "ldapdirmanager.h"

#include "certificatelist.h"
#include "ldapsearchresults.h"
#include "trvasnutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvutility.h"
#include "x509_certificate.h"

#include <cstring>
#include <type_traits>
#include <string>

namespace {

const char kSource[] = "dirldap/src/ldapdirmanager";

// The search base: the name as RFC 4514 text, the most significant RDN
// last.  Its values are escaped, so a separator or quote inside a value
// (O=Example\, Inc.) stays part of that value.
std::string baseOf(const asn_x500name& name)
{
    const TRVString text = TRVASNUtility::getRFC2253String(name, 0);
    return std::string(text.c_str(), text.length());
}

// The length test comes first so that memcmp never reads past a short value. Other spellings, such
// as {asn}, do not match.
bool startsWithHexMark(const unsigned char* value, unsigned int length)
{
    return length >= 5 && (std::memcmp(value, "{ASN}", 5) == 0 || std::memcmp(value, "{Asn}", 5) == 0);
}

}  // namespace

LDAPDIRManager::LDAPDIRManager(const TRVDIRConnectInfo::LDAP& connectInfo)
    : m_connectInfo(static_cast<TRVDIRConnectInfo::LDAP*>(connectInfo.duplicate()))
{
    createClient();
}

// The copy gets its own settings and client, so logging out one manager leaves the other's
// connection alone.
LDAPDIRManager::LDAPDIRManager(const LDAPDIRManager& other)
    : TRVDIRManager(other), m_connectInfo(static_cast<TRVDIRConnectInfo::LDAP*>(other.m_connectInfo->duplicate()))
{
    createClient();
}

LDAPDIRManager::~LDAPDIRManager() {}

TRVDIRManager* LDAPDIRManager::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "duplicate");
    return new LDAPDIRManager(*this);
}

TRV_DEFINE_IDENTITY(LDAPDIRManager, TRVDIRManager, "LDAPDIRManager")

void LDAPDIRManager::createClient()
{
    m_client.reset();
    const uint8_t version = m_connectInfo->getLDAPVersion() == TRVDIRConnectInfo::LDAPVERSION_3 ? 3 : 2;
    m_client.reset(new LDAPClient(m_connectInfo->getHost(), m_connectInfo->getPort(), version));
}

// An empty user DN binds anonymously, and a password set with it is not
// sent.
void LDAPDIRManager::bindClient()
{
    if (m_connectInfo->getUserDN().length() == 0)
        m_client->login(nullptr, nullptr);
    else
        m_client->login(m_connectInfo->getUserDN(), m_connectInfo->getUserPassword());
}

// query and validateConnection call this first, because the functions below them use m_client
// without a null check.
LDAPClient& LDAPDIRManager::requireClient()
{
    if (!m_client)
        throw TRVDIRException(kSource, __LINE__, TRVDIR_ERR_DIR_OPEN_FAILED, "Unable to login to LDAP Server");
    return *m_client;
}

bool LDAPDIRManager::isRetryableError(int code)
{
    return code == LDAP_SERVER_DOWN || code == LDAP_LOCAL_ERROR || code == LDAP_CONNECT_ERROR;
}

// The exception itself is not looked at: the error level and the client's last error decide, so
// call this before another client call can change that error. In the default case the failure is
// swallowed and the lookup seems to have found nothing.
bool LDAPDIRManager::shouldThrow(const TRVDIRException&) const
{
    switch (m_connectInfo->getLDAPErrorLevel()) {
    case TRVDIRConnectInfo::ERRORLEVEL_STRICT:
        return true;
    case TRVDIRConnectInfo::ERRORLEVEL_IGNORE_NO_SUCH_OBJECT:
        return m_client->getLastError() != LDAP_NO_SUCH_OBJECT;
    default:
        return false;
    }
}

// One presence search for the attribute, sent once more over a new
// connection when the first one was lost.  A bind failure within it is
// judged like a search failure.
int LDAPDIRManager::searchAttribute(const char* base, const char* attribute, int scope)
{
    const std::string filter = std::string("(") + attribute + "=*)";
    char* attributes[] = {const_cast<char*>(attribute), nullptr};
    // The counter allows one retry: continue lowers it from 1 to 0, and a second lost connection
    // then falls through to shouldThrow.
    for (int retries = 1;; --retries) {
        try {
            if (!m_client->isBound())
                bindClient();
            return m_client->search(base, scope, filter.c_str(), attributes, 0);
        } catch (const TRVDIRException& e) {
            const int last = m_client->getLastError();
            if (e.getError() == TRVDIR_ERR_QUERY_ENTRY_FAILED && isRetryableError(last) && retries > 0) {
                const std::string message = "Error(" + std::to_string(last) + ") from ldap_search()." + "  " +
                                            m_client->getErrorText(last) + "  Retrying.";
                if (TRVTrace* trace = TRVTrace::getDefaultTrace())
                    trace->write(kSource, __LINE__, TRVTRACE_DIR, TRVTRACE_MESSAGE, message.c_str());
                // Logging out first makes the next pass find the client unbound and bind again.
                m_client->logout(1);
                continue;
            }
            if (shouldThrow(e))
                throw;
            return 0;
        }
    }
}

bool LDAPDIRManager::decodeValue(const TRVBuffer& value, asn_object& object)
{
    const unsigned char* bytes = value.getValue();
    const unsigned int length = value.getLength();
    if (bytes == nullptr || length == 0)
        return false;
    // The last byte is left out of the test because stored text ends in a zero byte, which is not
    // printable. A one-byte value therefore tests zero bytes, counts as text and is refused for
    // want of a mark.
    if (LDAPEntry::isPrintable(bytes, static_cast<long>(length) - 1)) {
        // Text: the printable bytes before the zero byte the results add.
        if (!startsWithHexMark(bytes, length - 1))
            return false;
        // The five mark bytes and the zero byte are cut off: {ASN}3082 is stored as 10 bytes, so
        // 10 - 1 - 5 leaves the four digits 3082, which become two bytes of DER.
        const TRVString hex(std::string(reinterpret_cast<const char*>(bytes) + 5, length - 1 - 5).c_str());
        const TRVBuffer der = TRVUtility::hexStringToBinary(hex);
        TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), object);
        return true;
    }
    TRVASNUtility::setDEREncoding(r_buffer_t(bytes, length), object);
    return true;
}

template <class Item, class Container>
void LDAPDIRManager::readValues(LDAPSearchResults& results, const char* attribute, Container& container)
{
    while (const LDAPEntry* entry = results.next()) {
        for (const TRVBuffer* value : entry->getValues(attribute)) {
            std::unique_ptr<Item> item(new Item);
            // A nonzero push_back means the container has taken the item, so the pointer is let
            // go; otherwise item deletes it at the end of the pass.
            if (decodeValue(*value, *item) && container.push_back(item.get()) != 0)
                item.release();
        }
    }
}

void LDAPDIRManager::readCertificates(LDAPSearchResults& results, const char* attribute,
                                      TRVASNCertificateContainer& container)
{
    readValues<x509_certificate>(results, attribute, container);
}

void LDAPDIRManager::readRevocationLists(LDAPSearchResults& results, const char* attribute,
                                         TRVASNCRLContainer& container)
{
    readValues<CertificateList>(results, attribute, container);
}

void LDAPDIRManager::getCertificates(const char* base, const char* attribute, TRVASNCertificateContainer& container,
                                     int scope)
{
    TRVTraceScope traceScope(kSource, __LINE__, TRVTRACE_DIR, "getCertificates");
    // LDAPSearchResults throws on zero entries, so an empty or swallowed search has to return
    // before it is built.
    if (searchAttribute(base, attribute, scope) == 0)
        return;
    LDAPSearchResults results(*m_client);
    readCertificates(results, attribute, container);
}

void LDAPDIRManager::getRevocationLists(const char* base, const char* attribute, TRVASNCRLContainer& container)
{
    if (searchAttribute(base, attribute, LDAP_SCOPE_BASE) == 0)
        return;
    LDAPSearchResults results(*m_client);
    readRevocationLists(results, attribute, container);
}

template <class Container>
Container* LDAPDIRManager::query(const char* operation, const asn_x500name& name, const char* attribute, int scope)
{
    TRVTraceScope traceScope(kSource, __LINE__, TRVTRACE_DIR, operation);
    requireClient();
    std::unique_ptr<Container> found(new Container(OWNERSHIP_OWNED));
    const std::string base = baseOf(name);
    // The branch must be chosen at compile time, since each function takes only its own container
    // type. The revocation list branch ignores scope and searches the base entry.
    if constexpr (std::is_same<Container, TRVASNCertificateContainer>::value)
        getCertificates(base.c_str(), attribute, *found, scope);
    else
        getRevocationLists(base.c_str(), attribute, *found);
    return found.release();
}

TRVASNCertificateContainer* LDAPDIRManager::getCACertificates(const asn_x500name& subject)
{
    return query<TRVASNCertificateContainer>("getCACertificates", subject, "cACertificate", LDAP_SCOPE_BASE);
}

// Subtree scope also finds certificates in entries below the subject's, while the other lookups
// read the named entry alone.
TRVASNCertificateContainer* LDAPDIRManager::getUserCertificates(const asn_x500name& subject)
{
    return query<TRVASNCertificateContainer>("getUserCertificates", subject, "userCertificate", LDAP_SCOPE_SUBTREE);
}

TRVASNCRLContainer* LDAPDIRManager::getARLs(const asn_x500name& issuer)
{
    return query<TRVASNCRLContainer>("getARLs", issuer, "authorityRevocationList", LDAP_SCOPE_BASE);
}

TRVASNCRLContainer* LDAPDIRManager::getCRLs(const asn_x500name& issuer)
{
    return query<TRVASNCRLContainer>("getCRLs", issuer, "certificateRevocationList", LDAP_SCOPE_BASE);
}

int LDAPDIRManager::validateConnection()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "validateConnection");
    LDAPClient& c = requireClient();
    // A bind failure leaves here as an exception whatever the error level, since shouldThrow is
    // not consulted. After success the client is logged out, and the next search binds again.
    if (!c.isBound())
        bindClient();
    c.logout(1);
    return 1;
}
