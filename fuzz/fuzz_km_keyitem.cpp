// Key items from hostile key records, as a lookup builds them from a
// stored record: the item is built or refused, never a crash.  An item
// built from an RSA key has the key size the key utility counts, and none
// is built where the utility refuses the key.  A name read
// from the bytes is also taken apart into the item's fields, which must
// give, field by field, what KMCMS_GetDNString gives for the field's type:
// the same texts, or the same refusal at the same field; the item made
// from the name gives the same texts or refusal.
#include "asn_x500name.h"
#include "keyitemtext.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvexception.h"
#include "trvkmdn.h"
#include "trvkmkeyitemder.h"
#include "trvkmrecords.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

template <class T>
bool decoded(T& object, const uint8_t* data, size_t size)
{
    r_buffer_t view(data, size);
    return object.read(view) == 0;
}

// A field's text, or the refusal that ended the walk: a NUL, "!" and its
// code.  Texts are C strings, so no text starts with a NUL, though one may
// start with "!".
typedef std::vector<std::string> Outcome;

std::string refusal(const std::string& code)
{
    return std::string(1, '\0') + "!" + code;
}

std::string refusal(int code)
{
    return refusal(std::to_string(code));
}

bool isRefusal(const std::string& field)
{
    return !field.empty() && field[0] == '\0';
}

template <class Body>
void collect(Outcome& outcome, Body body)
{
    try {
        body();
    } catch (const TRVException& failure) {
        outcome.push_back(refusal(failure.getError()));
    } catch (int code) {
        outcome.push_back(refusal(code));
    } catch (const std::bad_alloc&) {
        outcome.push_back(refusal("memory"));
    }
}

// The item's field order.
const TRVASNOID::Type kTypes[] = {
    TRVASNOID::CommonName, TRVASNOID::CountryName,  TRVASNOID::LocalityName,     TRVASNOID::StateOrProvinceName,
    TRVASNOID::PostalCode, TRVASNOID::EmailAddress, TRVASNOID::OrganizationName, TRVASNOID::OrganizationUnitName,
};

Outcome byType(const asn_x500name& name, unsigned char printableOnly)
{
    Outcome outcome;
    collect(outcome, [&] {
        for (TRVASNOID::Type type : kTypes) {
            const TRVASNOID::arc_t* arcs = nullptr;
            unsigned count = 0;
            TRVASNOID::getValue(type, arcs, count);
            outcome.push_back(KMCMS_GetDNString(name, arcs, count, printableOnly).c_str());
        }
    });
    return outcome;
}

// The fields taken apart, as byType gives them: where expected ends in a
// refusal, the fields before it and then the same refusal, every later
// field left null.
Outcome takenApart(const asn_x500name& name, unsigned char printableOnly, const Outcome& expected)
{
    char* fields[8] = {};
    Outcome refused;
    collect(refused, [&] {
        KMCMS_TakeApartDN(name, fields[0], fields[1], fields[2], fields[3], fields[6], fields[7], fields[4],
                          fields[5], printableOnly);
    });
    const size_t made = refused.empty() ? 8 : expected.size() - 1;
    Outcome texts;
    for (size_t i = 0; i < 8; ++i) {
        if (i < made)
            texts.push_back(fields[i] != nullptr ? fields[i] : "");
        else if (fields[i] != nullptr)
            std::abort();
        TRVKM_Free(fields[i]);
    }
    texts.insert(texts.end(), refused.begin(), refused.end());
    return texts;
}

bool writes(const asn_x500name& name)
{
    try {
        TRVASNUtility::getDEREncoding(name);
        return true;
    } catch (const TRVException&) {
        return false;
    }
}

// The item made from the name and its write, which matches attribute
// types by their written bytes: its fields in byType's order, or the
// refusal alone.
Outcome itemFields(const asn_x500name& name)
{
    Outcome outcome;
    TRVKM_DNItem* item = nullptr;
    collect(outcome, [&] { item = KMCMS_GetDNFromAsnName(name); });
    if (item == nullptr)
        return outcome;
    for (const char* field : {item->commonName, item->countryName, item->localityName, item->stateOrProvinceName,
                              item->postalCode, item->optionalFields[0], item->organizationName,
                              item->organizationUnitName})
        outcome.push_back(field != nullptr ? field : "");
    TRVKM_FreeDNItem(item);
    return outcome;
}

void checkTakenApart(const asn_x500name& name)
{
    for (unsigned char printableOnly : {0, 1}) {
        const Outcome expected = byType(name, printableOnly);
        if (takenApart(name, printableOnly, expected) != expected)
            std::abort();
        if (printableOnly || !writes(name))
            continue;
        const Outcome item = itemFields(name);
        const bool refused = isRefusal(expected.back());
        if (refused ? item != Outcome{expected.back()} : item != expected)
            std::abort();
    }
}

// The utility's count of the RSA key, -1 where it refuses the key, -2
// for a key of another algorithm.
long long utilityKeySize(const SubjectPublicKeyInfo& key)
{
    if (!key.algorithm.algorithm.is_equal(TRVASNOID::VALUE_RSA, std::size(TRVASNOID::VALUE_RSA)))
        return -2;
    try {
        return TRVKRYUtility::getModulusBits_RSA(key);
    } catch (const TRVException&) {
        return -1;
    }
}

void checkKeySize(const TRVASNKeyRecord& record, const TRVKM_KeyItem& item)
{
    const long long counted = utilityKeySize(record.getCertificate().tbsCertificate.subjectPublicKeyInfo);
    if (counted != -2 && (counted != item.keySize || counted != item.certItemList->certItem->keySize))
        std::abort();
}

// The decoded record's item as the store's read decodes the bytes, or
// null where the decode or the item refuses them.
TRVKM_KeyItem* decodedItem(const uint8_t* data, size_t size)
{
    try {
        TRVASNKeyRecord record;
        TRVASNUtility::setDEREncoding(r_buffer_t(data, size), record);
        return KMCMS_GetKeyItemFromKeyRec(record, nullptr);
    } catch (...) {
        return nullptr;
    }
}

void checkFromBytes(const uint8_t* data, size_t size)
{
    TRVKM_KeyItem* fast = KMCMS_GetKeyItemFromRecordDER(data, size);
    if (fast == nullptr)
        return;
    TRVKM_KeyItem* decoded = decodedItem(data, size);
    if (decoded == nullptr || keyitemtext::shown(*fast) != keyitemtext::shown(*decoded))
        std::abort();
    TRVKM_FreeKeyItem(fast);
    TRVKM_FreeKeyItem(decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkFromBytes(data, size);
    TRVASNKeyRecord record;
    if (decoded(record, data, size)) {
        TRVKM_KeyItem* item = nullptr;
        try {
            item = KMCMS_GetKeyItemFromKeyRec(record, nullptr);
        } catch (...) {
        }
        if (item != nullptr)
            checkKeySize(record, *item);
        TRVKM_FreeKeyItem(item);
        try {
            checkTakenApart(record.getCertificate().tbsCertificate.subject);
            checkTakenApart(record.getCertificate().tbsCertificate.issuer);
        } catch (const TRVException&) {
        }
    }
    asn_x500name name;
    if (decoded(name, data, size))
        checkTakenApart(name);
    return 0;
}
