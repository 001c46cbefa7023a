// Every field of a key item as text, for tests that compare two items
// field for field (a null and an empty field differ).
#ifndef TESTS_TRVKMLIB_KEYITEMTEXT_H
#define TESTS_TRVKMLIB_KEYITEMTEXT_H

#include "trvkm.h"
#include "trvkmrecords.h"

#include <ostream>
#include <sstream>
#include <string>

namespace keyitemtext {

// Writes a key item as one string, so that two items can be compared by comparing text. The work
// runs from the record's own fields through the wrapped key to the certificates, and names and
// extensions end in the overloads for bytes and for text. Those two put 1 or 0 for the pointer
// before the contents: a null gives 0:| and an empty field 1:|. Bytes go out raw and may contain
// the separators, so the result is meant for comparison and not for parsing.
inline void show(std::ostream& out, const unsigned char* bytes, unsigned int length)
{
    out << (bytes != nullptr) << ':' << std::string(reinterpret_cast<const char*>(bytes), bytes ? length : 0) << '|';
}

inline void show(std::ostream& out, const char* text)
{
    out << (text != nullptr) << ':' << (text ? text : "") << '|';
}

// A missing name gives one marker, while a name whose fields are all null gives eleven empty
// entries and then its encoding, so the two cannot be confused.
inline void show(std::ostream& out, const TRVKM_DNItem* dn)
{
    if (dn == nullptr)
        return void(out << "no name|");
    for (const char* text : {dn->commonName, dn->organizationUnitName, dn->organizationName, dn->localityName,
                             dn->stateOrProvinceName, dn->postalCode, dn->countryName, dn->optionalFields[0],
                             dn->optionalFields[1], dn->optionalFields[2], dn->optionalFields[3]})
        show(out, text);
    show(out, dn->nameBER, dn->nameBERLen);
}

inline void show(std::ostream& out, const TRVKM_CertItem& c)
{
    out << c.version << ',' << c.keySize << ',' << c.effectTime << ',' << c.expireTime << ',' << c.hasIssuerUniqueID
        << c.hasSubjectUniqueID << c.hasExtensions << '|';
    show(out, c.certBER, c.certBERLen);
    show(out, c.serialNumber);
    show(out, c.issuer);
    show(out, c.subject);
    show(out, c.signature, c.signatureLen);
    show(out, c.signatureAlgorithmBER, c.signatureAlgorithmBERLen);
    show(out, c.signatureAlgorithmOID);
    show(out, c.signatureAlgorithmName);
    show(out, c.subjectPublicKeyInfoBER, c.subjectPublicKeyInfoBERLen);
    // Nothing is written when the pointer is null. Otherwise at least the encoding and the count
    // appear, so presence alone changes the text.
    if (const TRVKM_CertExtensions* e = c.extensions) {
        show(out, e->extensionsBER, e->extensionsBERLen);
        out << e->extensionCount << '|';
        // Two digits for each kind, present and then critical: 10 is present but not critical. The
        // casts print numbers even if the fields have a character type.
        for (int i = 0; i < TRVKM_EXTENSION_KINDS; ++i)
            out << int(e->isPresent[i]) << int(e->isCritical[i]);
        // Entries are written in list order, so the same extensions in another order count as a
        // difference.
        for (const TRVKM_CertExtItemList* node = e->certExtItemList; node != nullptr; node = node->next) {
            show(out, node->certExtItem->extensionBER, node->certExtItem->extensionBERLen);
            show(out, node->certExtItem->extnValue, node->certExtItem->extnValueLen);
            show(out, node->certExtItem->extnID);
            show(out, node->certExtItem->extnName);
            out << int(node->certExtItem->isCritical) << '|';
        }
    }
}

// Every field of the item, as text.
inline std::string shown(const TRVKM_KeyItem& item)
{
    std::ostringstream out;
    out << item.recordID << ',' << item.keySize << ',' << item.isPrivateKeyPresent << item.isCertPresent
        << item.isExtraBERPresent << item.isTrusted << item.isDefault << '|';
    show(out, item.keyLabel);
    show(out, item.extraBER, item.extraBERLen);
    // An item without a wrapped key adds nothing here, and one with it adds five entries.
    if (const TRVKM_EPKIItem* e = item.epkiItem) {
        show(out, e->epkiBER, e->epkiBERLen);
        show(out, e->encryptionAlgorithmBER, e->encryptionAlgorithmBERLen);
        show(out, e->encryptionParametersBER, e->encryptionParametersBERLen);
        show(out, e->encryptionAlgorithmOID);
        show(out, e->encryptionAlgorithmName);
    }
    for (const TRVKM_CertItemList* node = item.certItemList; node != nullptr; node = node->next)
        show(out, *node->certItem);
    return out.str();
}

// The code of a lookup and every field of its item, as text.
inline std::string lookup(TRVKM_DB_HANDLE handle, const char* label)
{
    // Starts as null so that a lookup that sets no item yields just its code and a bar, which is
    // what the test for an unknown label expects.
    TRVKM_KeyItem* item = nullptr;
    const int rc = TRVKM_GetKeyItemByLabel(handle, label, &item);
    // The text is a copy, so it stays valid after the item is freed on the next line.
    const std::string fields = item != nullptr ? shown(*item) : "";
    TRVKM_FreeKeyItem(item);
    return std::to_string(rc) + '|' + fields;
}

}  // namespace keyitemtext

#endif
