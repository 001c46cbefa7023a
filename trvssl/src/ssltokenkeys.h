// SSLTokenKeys: the keys a connection found on PKCS #11 tokens while it
// chose its client key.  Every slot whose key-certificate items could be
// read keeps its own slot manager, items and token label, in the order the
// library lists the slots, so that a key named on any slot is the key of
// that slot; the key record built for a chosen token key is kept here too.
// The connection owns the record (trv_secure_soc_record::tokenKeys) from
// its first client key choice until it is closed.
//
// A token key is named by its token label, ":" and the item's label, at
// most 199 bytes, the item label cut to fit at a UTF-8 character boundary.
// The token label is the slot's label without the blanks that pad a
// PKCS #11 label field.
#ifndef SSLTOKENKEYS_H
#define SSLTOKENKEYS_H

#include "trvssl.h"

#include <memory>
#include <string>
#include <vector>

class TRVKeyCertItem;
class TRVKeyCertItemContainer;
class TRVSlotManager;

struct SSLTokenKeys {
    struct Slot {
        std::unique_ptr<TRVSlotManager> manager;
        std::unique_ptr<TRVKeyCertItemContainer> items;
        std::string label;
    };
    struct Found {
        Slot* slot;
        TRVKeyCertItem* item;  // null when no key has the name
    };

    SSLTokenKeys();
    ~SSLTokenKeys();
    SSLTokenKeys(const SSLTokenKeys&) = delete;
    SSLTokenKeys& operator=(const SSLTokenKeys&) = delete;

    // The record of the connection, made on first use.
    static SSLTokenKeys& of(trv_secure_soc_handle connection);
    // Deletes the connection's record and clears the fields that view it.
    static void release(trv_secure_soc_handle connection);

    // The name of every item, slot by slot.
    std::vector<std::string> names() const;
    // The first item of that name (a null name has none).
    Found find(const char* name);

    std::vector<Slot> slots;
    // The key record of the chosen token key, of whatever type made it.
    std::shared_ptr<void> chosenKey;
};

// A token label read from its slot: PKCS #11's blank padding removed.
std::string ssl_tokenLabel(TRVSlotManager& slot);

// The name of an item of the token with that label.
std::string ssl_tokenKeyName(const std::string& tokenLabel, const TRVKeyCertItem& item);

#endif
