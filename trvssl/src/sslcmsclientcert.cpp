/*
 * Turns a server's certificate request into what the application sees on the connection, and asks
 * it to choose. The steps depend on their order, which cms_processServerIssuersList keeps: the
 * issuer names come first because they select the database keys, the token keys are appended to
 * those, and the callback runs once both lists stand. The slots read from the tokens stay in the
 * connection's SSLTokenKeys, where ssl_makeTokenKey later finds the chosen key. Trouble with a
 * single token costs only that token's keys, while a malformed issuer list is thrown to the
 * caller.
 */
#include "sslcmsclientcert.h"

#include "asn_octetstring.h"
#include "asn_x500name.h"
#include "sslbytereader.h"
#include "sslerr.h"
#include "sslextra.h"
#include "sslhelpers.h"
#include "ssltrace.h"
#include "trvasnutility.h"
#include "trvbase.h"
#include "trvbuffer.h"
#include "trverrorcodes.h"
#include "trvkeycertitemcontainer.h"
#include "trvpkcs11exception.h"
#include "trvpkcs11manager.h"
#include "trvslotmanager.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kSource[] = "trvssl/src/sslcms";

// The room a login prompt writes its PIN into, NUL included.
const unsigned kPinRoom = 100;
// CKR_PIN_INCORRECT (PKCS #11 v2.40): the user may try again.
const uint32_t kPinIncorrect = 0xA0;

// A list under construction, freed unless it is handed out.
class ListBuilder {
public:
    ListBuilder() = default;
    ~ListBuilder() { ssl_listFree(m_list); }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    // Takes ownership of the list and walks to its last node once, so that append need not search
    // for the end. An empty list leaves m_last null.
    explicit ListBuilder(trv_string_list* list) : m_list(list)
    {
        while (list != nullptr && list->next != nullptr)
            list = list->next;
        m_last = list;
    }

    // A copy of text at the end; std::bad_alloc when it cannot be made.
    void append(const std::string& text)
    {
        // Success is judged by whether a new node turned up: behind the old last node, or as the
        // head when the list was empty. The members change only after that test, so a failed
        // append leaves m_list as it was.
        trv_string_list* list = ssl_listAppend(m_list, text.c_str());
        trv_string_list* added = m_last != nullptr ? m_last->next : list;
        if (added == nullptr)
            throw std::bad_alloc();
        m_list = list;
        m_last = added;
    }

    trv_string_list* release()
    {
        // Clearing both members ends the ownership; otherwise the destructor would free the list
        // just handed out.
        trv_string_list* list = m_list;
        m_list = nullptr;
        m_last = nullptr;
        return list;
    }

private:
    trv_string_list* m_list = nullptr;
    trv_string_list* m_last = nullptr;
};

void replaceList(trv_string_list*& field, trv_string_list* list)
{
    // The list passed in must not be the one the field already holds, which is freed here. Null
    // just drops the old list.
    ssl_listFree(field);
    field = list;
}

// The 100 bytes a login prompt fills, wiped and freed with the holder.
class PinRoom {
public:
    PinRoom() : m_pin(static_cast<char*>(trv_malloc(kPinRoom, nullptr)))
    {
        if (m_pin == nullptr)
            throw std::bad_alloc();
        // A prompt that returns without writing anything thus leaves an empty PIN instead of stray
        // heap bytes.
        std::memset(m_pin, 0, kPinRoom);
    }
    ~PinRoom() { S_Zfree(reinterpret_cast<void**>(&m_pin), kPinRoom); }
    PinRoom(const PinRoom&) = delete;
    PinRoom& operator=(const PinRoom&) = delete;

    char* room() { return m_pin; }
    // The PIN as written, ending at the last byte of the room at the latest.
    TRVBuffer pin()
    {
        // The longest PIN is 99 characters: if a prompt fills all 100 bytes, the one at index 99
        // is overwritten. This also keeps strlen inside the block.
        m_pin[kPinRoom - 1] = '\0';
        TRVBuffer pin(static_cast<unsigned>(std::strlen(m_pin)), reinterpret_cast<unsigned char*>(m_pin));
        pin.setSensitiveData();
        return pin;
    }

private:
    char* m_pin;
};

bool pinIncorrect(const TRVException& e)
{
    // The pointer form of the cast gives null for a core exception of another class, which then
    // counts as a failure that is not worth a new prompt.
    const auto* token = dynamic_cast<const TRVPKCS11Exception*>(&e);
    return token != nullptr && token->getReturnValue() == kPinIncorrect;
}

// Asks for the PIN and logs in: true to read the slot again.  A wrong PIN
// is asked for again; any other failed login ends the slot, so that a
// locked token is not prompted for ever.
bool askLogin(trv_secure_soc_handle connection, TRVSlotManager* slot)
{
    const trv_token_prompt_callbacks& prompts = connection->defaults.tokenPromptCallbacks;
    // The slot is null when getSlotManager itself raised the login error, before readSlot had a
    // manager to store.
    if (slot == nullptr || prompts.loginPrompt == nullptr)
        return false;
    const std::string label = ssl_tokenLabel(*slot);
    PinRoom room;
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Calling user login prompt");
    const int answer = prompts.loginPrompt(label.c_str(), room.room(), connection);
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Return from user login prompt");
    if (answer != TRV_PROMPT_PROCEED)
        return false;
    try {
        slot->login(room.pin());
    } catch (const TRVException& e) {
        cms_traceException(e);
        // True does not mean logged in here. It sends readSlot round its loop, and the prompt
        // returns if the token still wants a login.
        return pinIncorrect(e);
    }
    return true;
}

bool askInsert(trv_secure_soc_handle connection)
{
    const trv_token_prompt_callbacks& prompts = connection->defaults.tokenPromptCallbacks;
    if (prompts.insertPrompt == nullptr)
        return false;
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Calling user insert prompt");
    const int answer = prompts.insertPrompt(connection);
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Return from user insert prompt");
    return answer == TRV_PROMPT_PROCEED;
}

// The key-certificate items of one slot, with the prompts their token asks
// for; false when the slot offers none.
bool readSlot(trv_secure_soc_handle connection, TRVPKCS11Manager& library, unsigned long id, SSLTokenKeys::Slot& slot)
{
    // A pass that reads the items ends the loop, even when there are none. Only the two codes a
    // user can remedy, login required and token not present, reach the prompts, and each further
    // pass needs their go-ahead.
    for (;;) {
        int code = 0;
        try {
            // The manager is fetched before reset replaces the old one, so if the fetch throws on
            // a later pass, the slot still holds the earlier manager.
            slot.manager.reset(library.getSlotManager(id, 0));
            const asn_octetstring anyKey;
            slot.items.reset(slot.manager->getItems(TRVSlotManager::KEY_CERT_ALL, anyKey));
            slot.label = ssl_tokenLabel(*slot.manager);
            return slot.items->size() != 0;
        } catch (const TRVException& e) {
            code = e.getError();
            if (code != TRVPKCS11_ERR_LOGIN_REQUIRED && code != TRVPKCS11_ERR_TOKEN_NOT_PRESENT) {
                cms_traceException(e);
                return false;
            }
        }
        // The prompts run after the catch block above, with the code carried over in a variable. A
        // core exception they raise ends this slot only; other exceptions, such as std::bad_alloc
        // from PinRoom, leave the function.
        try {
            const bool again =
                code == TRVPKCS11_ERR_LOGIN_REQUIRED ? askLogin(connection, slot.manager.get()) : askInsert(connection);
            if (!again)
                return false;
        } catch (const TRVException& e) {
            cms_traceException(e);
            return false;
        }
    }
}

// Every slot of the library that offers keys, in the library's order.
std::vector<SSLTokenKeys::Slot> readSlots(trv_secure_soc_handle connection, TRVPKCS11Manager& library)
{
    std::vector<SSLTokenKeys::Slot> slots;
    std::vector<unsigned long> ids;
    try {
        // A library that fails here counts as one without slots, so the database keys can still be
        // offered.
        if (library.getSlotCount() == 0 || library.getSlotList(ids) != 0)
            return slots;
    } catch (const TRVException& e) {
        cms_traceException(e);
        return slots;
    }
    for (unsigned long id : ids) {
        SSLTokenKeys::Slot slot;
        if (readSlot(connection, library, id, slot))
            slots.push_back(std::move(slot));
    }
    return slots;
}

// Clears inClientCertCallback however the callback returns.
class InCallback {
public:
    explicit InCallback(trv_secure_soc_handle connection) : m_connection(connection)
    {
        m_connection->inClientCertCallback = 1;
    }
    ~InCallback() { m_connection->inClientCertCallback = 0; }
    InCallback(const InCallback&) = delete;
    InCallback& operator=(const InCallback&) = delete;

private:
    trv_secure_soc_handle m_connection;
};

}  // namespace

void ssl_takeServerIssuers(trv_secure_soc_handle connection, const r_buffer_t& list)
{
    // Dropped before parsing, so a bad entry leaves the connection without issuers rather than
    // with those of an earlier request. The new list is stored only when every entry has decoded.
    replaceList(connection->serverIssuersList, nullptr);
    ListBuilder names;
    SSLByteReader reader(list.data, list.length);
    while (reader.consumed() < list.length) {
        const unsigned char* length = reader.take(2);
        // The bytes 01 02 give 1 * 256 + 2 = 258 as the length of the Name that follows.
        const unsigned long n = length != nullptr ? (length[0] << 8) | length[1] : 0;
        const unsigned char* der = length != nullptr ? reader.take(n) : nullptr;
        // Either read may have come up short: a single byte left over has no full length, and a
        // length of 16 with 3 bytes left has no full Name. The cast makes the thrown type exactly
        // int, because the catch clause in cms_runCaught does not convert other arithmetic types.
        if (der == nullptr)
            throw int(SSL_ERR_BAD_MESSAGE);
        asn_x500name name;
        TRVASNUtility::setDEREncoding(r_buffer_t(der, n), name);
        names.append(TRVASNUtility::getRFC2253String(name, 0).c_str());
    }
    connection->serverIssuersList = names.release();
}

void ssl_takeSupportedKeys(trv_secure_soc_handle connection, trv_string_list* databaseKeys)
{
    replaceList(connection->supportedKeysList, nullptr);
    // From here on the builder owns the database keys and frees them if anything below throws.
    ListBuilder keys(databaseKeys);
    SSLTokenKeys& tokenKeys = SSLTokenKeys::of(connection);
    // Both pointers lead into an element of tokenKeys.slots, where ssl_makeTokenKey took them
    // from. They are cleared before the slots go, or they would dangle.
    connection->tokenSlotManager = nullptr;
    connection->tokenKeyCertItems = nullptr;
    tokenKeys.slots.clear();
    if (TRVPKCS11Manager* library = connection->environment->pkcs11Manager)
        tokenKeys.slots = readSlots(connection, *library);
    for (const std::string& name : tokenKeys.names())
        keys.append(name);
    connection->supportedKeysList = keys.release();
}

int ssl_askClientCertCallback(trv_secure_soc_handle connection)
{
    trv_client_cert_callback callback = connection->environment->clientCertCallback;
    if (callback == nullptr)
        return TRV_ERROR_NO_CERTIFICATE;
    SSLTokenKeys& tokenKeys = SSLTokenKeys::of(connection);
    // This can free the record an engine state's ownKey points to, so the caller must clear ownKey
    // first, as cms_processServerIssuersList does.
    tokenKeys.chosenKey.reset();
    connection->tokenSlotManager = nullptr;
    connection->tokenKeyCertItems = nullptr;
    InCallback during(connection);
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Invoking client cert callback");
    const int answer = callback(connection);
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Return from client cert callback, return code:%d.", answer);
    return answer;
}

int ssl_applicationAbort()
{
    // The callback's own number does not reach the caller. Any answer other than 0 and
    // TRV_ERROR_NO_CERTIFICATE becomes this one code, and the number stays only in the trace line
    // written after the callback.
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Application abort handshake.");
    return SSL_ERR_BAD_CERTIFICATE;
}
