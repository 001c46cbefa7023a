/*
 * Builds names for the keys found on tokens and finds a key again by its name. Listing and lookup
 * both go through ssl_tokenKeyName, so both see the same cut name. The record hangs on the
 * connection from the first call of of() until release().
 */
#include "ssltokenkeys.h"

#include "asn_strings.h"
#include "trvkeycertitem.h"
#include "trvkeycertitemcontainer.h"
#include "trvslotmanager.h"

#include <new>

namespace {

const size_t kLongestName = 199;

// The longest start of text of at most limit bytes that ends between two
// UTF-8 characters.
std::string cutAtCharacter(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut
    // moves back. With limit 4, the bytes 61 62 63 C3 A9 give 61 62 63.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

// Defined here, where the types behind the unique_ptr members are complete.
SSLTokenKeys::SSLTokenKeys() = default;
SSLTokenKeys::~SSLTokenKeys() = default;

SSLTokenKeys& SSLTokenKeys::of(trv_secure_soc_handle connection)
{
    if (connection->tokenKeys == nullptr)
        connection->tokenKeys = new SSLTokenKeys();
    return *connection->tokenKeys;
}

void SSLTokenKeys::release(trv_secure_soc_handle connection)
{
    connection->tokenSlotManager = nullptr;
    connection->tokenKeyCertItems = nullptr;
    delete connection->tokenKeys;
    connection->tokenKeys = nullptr;
}

std::vector<std::string> SSLTokenKeys::names() const
{
    std::vector<std::string> out;
    for (const Slot& slot : slots)
        for (unsigned i = 0; i < slot.items->size(); ++i)
            out.push_back(ssl_tokenKeyName(slot.label, *(*slot.items)[i]));
    return out;
}

// Among items with equal names the first wins. The slot pointer goes stale if slots reallocates.
SSLTokenKeys::Found SSLTokenKeys::find(const char* name)
{
    if (name != nullptr)
        for (Slot& slot : slots)
            for (unsigned i = 0; i < slot.items->size(); ++i)
                if (ssl_tokenKeyName(slot.label, *(*slot.items)[i]) == name)
                    return Found{&slot, (*slot.items)[i]};
    return Found{nullptr, nullptr};
}

std::string ssl_tokenLabel(TRVSlotManager& slot)
{
    std::string label = slot.getLabel().c_str();
    // For an all-blank label npos + 1 wraps to 0 and everything is erased.
    label.erase(label.find_last_not_of(' ') + 1);
    return label;
}

std::string ssl_tokenKeyName(const std::string& tokenLabel, const TRVKeyCertItem& item)
{
    asn_UTF8String label;
    item.getLabel(label);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (label.get_value(bytes, length) != 0 || bytes == nullptr)
        length = 0;
    const std::string name = tokenLabel + ":";
    if (name.size() >= kLongestName)
        return cutAtCharacter(name, kLongestName);
    const std::string itemLabel = length != 0 ? std::string(reinterpret_cast<const char*>(bytes), length) : "";
    // A 32-byte token label and its colon leave 166 bytes for the item label.
    return name + cutAtCharacter(itemLabel, kLongestName - name.size());
}
