// A key item copied field by field, top down into cleared structures, with
// its blocks taken from Memory:
//   void* bytes(size_t n);   n bytes (raises std::bad_alloc)
//   void* zeroed(size_t n);  n cleared bytes (raises std::bad_alloc)
//   Memory::Building<R>      a cleared R being built: made from (Memory&,
//                            R's Free function), with -> and release()
// Memory decides who releases what a failure halfway leaves.
#ifndef TRVKMKEYITEMCOPIER_H
#define TRVKMKEYITEMCOPIER_H

#include "trvkmdn.h"
#include "trvkmrecords.h"

#include <cstddef>
#include <cstring>

// Each method makes one structure and calls the next level down, so a whole item is copied by one
// call to keyItem. A null structure gives null, and a field with nothing to copy stays as the
// cleared memory made it. from is only read; its texts and byte strings are copied, not shared.
template <class Memory>
class KMCMSKeyItemCopier {
public:
    // Keeps a reference, so memory must outlive the copier.
    explicit KMCMSKeyItemCopier(Memory& memory) : m_memory(memory) {}

    TRVKM_KeyItem* keyItem(const TRVKM_KeyItem* from)
    {
        if (from == nullptr)
            return nullptr;
        // Holds the structure while its parts are copied; an exception on the way leaves it to
        // Memory's Building.
        Building<TRVKM_KeyItem> to(m_memory, TRVKM_FreeKeyItem);
        TRVKM_KeyItem& item = *to;
        item.recordID = from->recordID;
        item.keySize = from->keySize;
        item.isPrivateKeyPresent = from->isPrivateKeyPresent;
        item.isCertPresent = from->isCertPresent;
        item.isExtraBERPresent = from->isExtraBERPresent;
        item.isTrusted = from->isTrusted;
        item.isDefault = from->isDefault;
        // text and bytes write through a reference to the field itself, so each block hangs from
        // the item before the next one is taken.
        text(from->keyLabel, item.keyLabel);
        item.epkiItem = epki(from->epkiItem);
        bytes(from->extraBER, from->extraBERLen, item.extraBER, item.extraBERLen);
        // The member pointers name the node's field that holds the element and the method that
        // copies it, which lets one list function serve certificates and extensions.
        list(from->certItemList, item.certItemList, &TRVKM_CertItemList::certItem, &KMCMSKeyItemCopier::certificate);
        return to.release();
    }

    TRVKM_DNItem* dn(const TRVKM_DNItem* from)
    {
        if (from == nullptr)
            return nullptr;
        Building<TRVKM_DNItem> to(m_memory, TRVKM_FreeDNItem);
        // The seven texts are handled alike through member pointers; a text added to the structure
        // must be named here or it stays null in the copy.
        for (char* TRVKM_DNItem::*field :
             {&TRVKM_DNItem::commonName, &TRVKM_DNItem::organizationUnitName, &TRVKM_DNItem::organizationName,
              &TRVKM_DNItem::localityName, &TRVKM_DNItem::stateOrProvinceName, &TRVKM_DNItem::postalCode,
              &TRVKM_DNItem::countryName})
            text(from->*field, (*to).*field);
        // The bound comes from the array's own size, so it follows a change in the number of
        // optional fields.
        for (size_t i = 0; i < sizeof from->optionalFields / sizeof from->optionalFields[0]; ++i)
            text(from->optionalFields[i], to->optionalFields[i]);
        bytes(from->nameBER, from->nameBERLen, to->nameBER, to->nameBERLen);
        return to.release();
    }

private:
    template <class Record>
    using Building = typename Memory::template Building<Record>;

    // Copies each element of a list into a new list at out.
    template <class Node, class Element>
    void list(const Node* from, Node*& out, Element* Node::*member,
              Element* (KMCMSKeyItemCopier::*copy)(const Element*))
    {
        // tail points at the link to fill next, first out and then each node's next, which keeps
        // the source's order without a case for the first node. A node is cleared and linked
        // before its element is copied, so a failure there leaves no node apart from the structure
        // being built.
        Node** tail = &out;
        for (; from != nullptr; from = from->next) {
            *tail = static_cast<Node*>(m_memory.zeroed(sizeof(Node)));
            (*tail)->*member = (this->*copy)(from->*member);
            tail = &(*tail)->next;
        }
    }

    void bytes(const unsigned char* from, unsigned int length, unsigned char*& out, unsigned int& outLength)
    {
        // Set before the test, so that the copy's length equals the source's even where no bytes
        // are copied.
        outLength = length;
        if (from == nullptr || length == 0)
            return;
        out = static_cast<unsigned char*>(m_memory.bytes(length));
        std::memcpy(out, from, length);
    }

    void text(const char* from, char*& out)
    {
        if (from == nullptr)
            return;
        // Counts the closing NUL, so an empty text takes one byte and stays distinct from a null
        // one.
        const size_t length = std::strlen(from) + 1;
        out = static_cast<char*>(m_memory.bytes(length));
        std::memcpy(out, from, length);
    }

    TRVKM_CertExtItem* extension(const TRVKM_CertExtItem* from)
    {
        if (from == nullptr)
            return nullptr;
        Building<TRVKM_CertExtItem> to(m_memory, TRVKM_FreeCertExtItem);
        bytes(from->extensionBER, from->extensionBERLen, to->extensionBER, to->extensionBERLen);
        bytes(from->extnValue, from->extnValueLen, to->extnValue, to->extnValueLen);
        text(from->extnID, to->extnID);
        text(from->extnName, to->extnName);
        to->isCritical = from->isCritical;
        return to.release();
    }

    TRVKM_CertExtensions* extensions(const TRVKM_CertExtensions* from)
    {
        if (from == nullptr)
            return nullptr;
        Building<TRVKM_CertExtensions> to(m_memory, TRVKM_FreeCertExtensions);
        *to = *from;
        // The assignment brought from's pointers along with the plain fields. They are cleared
        // before anything can raise, as a failure could otherwise have the Free function release
        // from's blocks; bytes and list also leave a field alone when there is nothing to copy.
        to->extensionsBER = nullptr;
        to->certExtItemList = nullptr;
        bytes(from->extensionsBER, from->extensionsBERLen, to->extensionsBER, to->extensionsBERLen);
        list(from->certExtItemList, to->certExtItemList, &TRVKM_CertExtItemList::certExtItem,
             &KMCMSKeyItemCopier::extension);
        return to.release();
    }

    TRVKM_CertItem* certificate(const TRVKM_CertItem* from)
    {
        if (from == nullptr)
            return nullptr;
        Building<TRVKM_CertItem> to(m_memory, TRVKM_FreeCertItem);
        TRVKM_CertItem& item = *to;
        item.version = from->version;
        item.keySize = from->keySize;
        item.effectTime = from->effectTime;
        item.expireTime = from->expireTime;
        item.hasIssuerUniqueID = from->hasIssuerUniqueID;
        item.hasSubjectUniqueID = from->hasSubjectUniqueID;
        item.hasExtensions = from->hasExtensions;
        bytes(from->certBER, from->certBERLen, item.certBER, item.certBERLen);
        text(from->serialNumber, item.serialNumber);
        // Issuer and subject each get a structure of their own, even where the two names are
        // equal.
        item.issuer = dn(from->issuer);
        item.subject = dn(from->subject);
        bytes(from->signature, from->signatureLen, item.signature, item.signatureLen);
        bytes(from->signatureAlgorithmBER, from->signatureAlgorithmBERLen, item.signatureAlgorithmBER,
              item.signatureAlgorithmBERLen);
        text(from->signatureAlgorithmOID, item.signatureAlgorithmOID);
        text(from->signatureAlgorithmName, item.signatureAlgorithmName);
        bytes(from->subjectPublicKeyInfoBER, from->subjectPublicKeyInfoBERLen, item.subjectPublicKeyInfoBER,
              item.subjectPublicKeyInfoBERLen);
        item.extensions = extensions(from->extensions);
        return to.release();
    }

    TRVKM_EPKIItem* epki(const TRVKM_EPKIItem* from)
    {
        if (from == nullptr)
            return nullptr;
        Building<TRVKM_EPKIItem> to(m_memory, TRVKM_FreeEPKIItem);
        bytes(from->epkiBER, from->epkiBERLen, to->epkiBER, to->epkiBERLen);
        bytes(from->encryptionAlgorithmBER, from->encryptionAlgorithmBERLen, to->encryptionAlgorithmBER,
              to->encryptionAlgorithmBERLen);
        bytes(from->encryptionParametersBER, from->encryptionParametersBERLen, to->encryptionParametersBER,
              to->encryptionParametersBERLen);
        text(from->encryptionAlgorithmOID, to->encryptionAlgorithmOID);
        text(from->encryptionAlgorithmName, to->encryptionAlgorithmName);
        return to.release();
    }

    Memory& m_memory;
};

#endif
