// Lookups by label keep the items they build; a change of the record
// through the same handle or through a second one must show at the next
// lookup exactly as a newly opened handle shows it.
#include "keydbcase.h"
#include "trvkmkeyitemcopy.h"
#include "trvkmpackedkeyitem.h"
#include "trvkmrecords.h"

#include <functional>
#include <sstream>
#include <vector>

using namespace keydbcase;

namespace {

void show(std::ostream& out, const unsigned char* bytes, unsigned int length)
{
    out << (bytes != nullptr) << ':' << std::string(reinterpret_cast<const char*>(bytes), bytes ? length : 0) << '|';
}

void show(std::ostream& out, const char* text)
{
    out << (text != nullptr) << ':' << (text ? text : "") << '|';
}

void show(std::ostream& out, const TRVKM_DNItem* dn)
{
    if (dn == nullptr)
        return void(out << "no name|");
    for (const char* text : {dn->commonName, dn->organizationUnitName, dn->organizationName, dn->localityName,
                             dn->stateOrProvinceName, dn->postalCode, dn->countryName, dn->optionalFields[0],
                             dn->optionalFields[1], dn->optionalFields[2], dn->optionalFields[3]})
        show(out, text);
    show(out, dn->nameBER, dn->nameBERLen);
}

void show(std::ostream& out, const TRVKM_CertItem& c)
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
    if (const TRVKM_CertExtensions* e = c.extensions) {
        show(out, e->extensionsBER, e->extensionsBERLen);
        out << e->extensionCount << '|';
        for (int i = 0; i < TRVKM_EXTENSION_KINDS; ++i)
            out << int(e->isPresent[i]) << int(e->isCritical[i]);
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
std::string shown(const TRVKM_KeyItem& item)
{
    std::ostringstream out;
    out << item.recordID << ',' << item.keySize << ',' << item.isPrivateKeyPresent << item.isCertPresent
        << item.isExtraBERPresent << item.isTrusted << item.isDefault << '|';
    show(out, item.keyLabel);
    show(out, item.extraBER, item.extraBERLen);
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
std::string lookup(TRVKM_DB_HANDLE handle, const char* label)
{
    TRVKM_KeyItem* item = nullptr;
    const int rc = TRVKM_GetKeyItemByLabel(handle, label, &item);
    const std::string fields = item != nullptr ? shown(*item) : "";
    TRVKM_FreeKeyItem(item);
    return std::to_string(rc) + '|' + fields;
}

class KeyItemCache : public KeyDbCase {};

// What is done through the writing handle before the first lookup, and
// the change after it (given the file, it may change the password).
struct Change {
    const char* what;
    std::function<int(TRVKM_DB_HANDLE)> before;
    std::function<int(TRVKM_DB_HANDLE, const std::string&, std::string&)> run;
};

int nothing(TRVKM_DB_HANDLE)
{
    return 0;
}

int key0Default(TRVKM_DB_HANDLE h)
{
    return TRVKM_SetDefaultKeyByLabel(h, "key 0");
}

const Change kChanges[] = {
    {"trusted", nothing, [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return TRVKM_SetTrustStatus(h, "key 0", 1); }},
    {"made default", nothing, [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return key0Default(h); }},
    {"default moved away", key0Default,
     [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return TRVKM_SetDefaultKeyByLabel(h, "key 1"); }},
    {"deleted", nothing, [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return TRVKM_DeleteKey(h, "key 0"); }},
    {"password changed (keys wrapped anew)", nothing,
     [](TRVKM_DB_HANDLE, const std::string& file, std::string& password) {
         password = kNew;
         return TRVKM_ChangeKeyDbPwd(file.c_str(), oldPassword().c_str(), kNew, 0);
     }},
};

TEST_F(KeyItemCache, ChangeShowsAtTheNextLookup)
{
    for (const Change& change : kChanges) {
        for (bool secondHandle : {false, true}) {
            SCOPED_TRACE(std::string(change.what) + (secondHandle ? ", through a second handle" : ""));
            TRVKM_RemoveKeyDb(name.c_str());
            std::string password = oldPassword();
            make({nullptr, nullptr});
            TRVKM_DB_HANDLE reader = 0, writer = 0;
            ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &reader), 0);
            if (secondHandle) {
                ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &writer), 0);
            } else {
                writer = reader;
            }
            ASSERT_EQ(change.before(writer), 0);
            const std::string before = lookup(reader, "key 0");
            ASSERT_EQ(before.substr(0, 2), "0|");
            EXPECT_EQ(lookup(reader, "key 0"), before);  // the kept item, as built
            ASSERT_EQ(change.run(writer, name, password), 0);
            const std::string after = lookup(reader, "key 0");
            TRVKM_DB_HANDLE fresh = 0;
            ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &fresh), 0);
            EXPECT_EQ(after, lookup(fresh, "key 0"));
            EXPECT_NE(after, before);
            EXPECT_EQ(TRVKM_CloseKeyDb(fresh), 0);
            if (secondHandle) {
                EXPECT_EQ(TRVKM_CloseKeyDb(writer), 0);
            }
            EXPECT_EQ(TRVKM_CloseKeyDb(reader), 0);
        }
    }
}

// The kept copy lies in one block and, where an item holds more than the
// block was sized for (here a list of ten certificates, each with its
// extensions), in further ones: either way the item handed out from it is
// the item kept, field by field.
TEST_F(KeyItemCache, PackedCopyIsTheItem)
{
    make({nullptr});
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    TRVKM_KeyItem* item = nullptr;
    ASSERT_EQ(TRVKM_GetKeyItemByLabel(handle, "key 0", &item), 0);
    ASSERT_NE(item->certItemList, nullptr);
    ASSERT_NE(item->certItemList->certItem->extensions, nullptr);
    ASSERT_NE(item->epkiItem, nullptr);
    std::vector<TRVKM_CertItemList> more(9, TRVKM_CertItemList {item->certItemList->certItem, nullptr});
    for (size_t i = 0; i + 1 < more.size(); ++i)
        more[i].next = &more[i + 1];
    TRVKM_CertItemList* const own = item->certItemList->next;
    for (TRVKM_CertItemList* list : {own, &more[0]}) {
        item->certItemList->next = list;
        const KMCMSPackedKeyItem kept(*item);
        EXPECT_EQ(shown(kept.item()), shown(*item));
        TRVKM_KeyItem* handedOut = KMCMS_CopyKeyItem(&kept.item());
        EXPECT_EQ(shown(*handedOut), shown(*item));
        TRVKM_FreeKeyItem(handedOut);
    }
    item->certItemList->next = own;
    TRVKM_FreeKeyItem(item);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

}  // namespace
