// Key items copied into blocks of their own, so that the item's Free
// function releases the copy, and a half-built one when an allocation
// fails; and the weight of an item.
#include "trvkmkeyitemcopy.h"

#include "trvkmbuilding.h"
#include "trvkmkeyitemcopier.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Every block from TRVKM_Malloc, each structure released by its Free
// function until it is linked into its parent.
class OwnBlocks {
public:
    template <class Record>
    class Building : public KMCMSBuilding<Record> {
    public:
        // Takes the memory to fit the copier's call and needs nothing from it, as each block
        // stands alone and the Free function is enough to release the record.
        Building(OwnBlocks&, void (*freeRecord)(Record*)) : KMCMSBuilding<Record>(freeRecord) {}
    };

    void* bytes(size_t n) { return checked(TRVKM_Malloc(static_cast<unsigned int>(n))); }
    void* zeroed(size_t n) { return checked(TRVKM_Calloc(1, static_cast<unsigned int>(n))); }

private:
    static void* checked(void* block)
    {
        // The copier asks for at least one byte each time, so null means a failed allocation and
        // not an empty piece.
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
};

// Matches what the copier's text takes: "abc" counts 4, an empty text 1 and null 0.
size_t textSize(const char* text)
{
    return text != nullptr ? std::strlen(text) + 1 : 0;
}

// Adds the structure, its encoded name and its texts, the same fields the copier's dn copies.
// Alignment gaps between pieces and the allocator's own overhead are not counted.
size_t sizeOfDN(const TRVKM_DNItem* item)
{
    if (item == nullptr)
        return 0;
    size_t size = sizeof *item + item->nameBERLen + textSize(item->commonName) +
                  textSize(item->organizationUnitName) + textSize(item->organizationName) +
                  textSize(item->localityName) + textSize(item->stateOrProvinceName) + textSize(item->postalCode) +
                  textSize(item->countryName);
    for (const char* optional : item->optionalFields)
        size += textSize(optional);
    return size;
}

size_t sizeOfExtensions(const TRVKM_CertExtensions* item)
{
    if (item == nullptr)
        return 0;
    size_t size = sizeof *item + item->extensionsBERLen;
    for (const TRVKM_CertExtItemList* node = item->certExtItemList; node != nullptr; node = node->next) {
        // The node counts even where it holds no extension, since the copier's list makes one for
        // it too.
        size += sizeof *node;
        if (const TRVKM_CertExtItem* extension = node->certExtItem)
            size += sizeof *extension + extension->extensionBERLen + extension->extnValueLen +
                    textSize(extension->extnID) + textSize(extension->extnName);
    }
    return size;
}

size_t sizeOfCertificate(const TRVKM_CertItem* item)
{
    if (item == nullptr)
        return 0;
    // The two names and the extensions are structures of their own and come to 0 when null; the
    // byte strings count by their length fields alone.
    return sizeof *item + item->certBERLen + textSize(item->serialNumber) + sizeOfDN(item->issuer) +
           sizeOfDN(item->subject) + item->signatureLen + item->signatureAlgorithmBERLen +
           textSize(item->signatureAlgorithmOID) + textSize(item->signatureAlgorithmName) +
           item->subjectPublicKeyInfoBERLen + sizeOfExtensions(item->extensions);
}

size_t sizeOfEPKI(const TRVKM_EPKIItem* item)
{
    if (item == nullptr)
        return 0;
    return sizeof *item + item->epkiBERLen + item->encryptionAlgorithmBERLen + item->encryptionParametersBERLen +
           textSize(item->encryptionAlgorithmOID) + textSize(item->encryptionAlgorithmName);
}

}  // namespace

TRVKM_KeyItem* KMCMS_CopyKeyItem(const TRVKM_KeyItem* from)
{
    // OwnBlocks has no state, so it may end here while the copy lives on.
    OwnBlocks memory;
    return KMCMSKeyItemCopier<OwnBlocks>(memory).keyItem(from);
}

size_t KMCMS_KeyItemSize(const TRVKM_KeyItem* item)
{
    if (item == nullptr)
        return 0;
    // Adds the same parts keyItem copies. A field added to the copier needs its share here, or the
    // weight falls short of what a copy takes.
    size_t size = sizeof *item + textSize(item->keyLabel) + sizeOfEPKI(item->epkiItem) + item->extraBERLen;
    for (const TRVKM_CertItemList* node = item->certItemList; node != nullptr; node = node->next)
        size += sizeof *node + sizeOfCertificate(node->certItem);
    return size;
}

TRVKM_DNItem* KMCMS_CopyDNItem(const TRVKM_DNItem* item)
{
    OwnBlocks memory;
    return KMCMSKeyItemCopier<OwnBlocks>(memory).dn(item);
}
