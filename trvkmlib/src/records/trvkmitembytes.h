// The pieces both item builders share, the one over decoded objects and
// the one over a stored record's bytes: the blocks an item holds, its hex
// and key size counts, and the strict DER element reader both trust.
#ifndef TRVKMITEMBYTES_H
#define TRVKMITEMBYTES_H

#include "trvkmbyteview.h"
#include "trvkmrecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// Copies bytes into a new block; none for no bytes.  Raises for a length
// beyond an item's.
void KMCMS_CopyItemBytes(const unsigned char* bytes, unsigned long length, unsigned char*& out,
                         unsigned int& outLength);
char* KMCMS_CopyItemText(const char* text);
// Lower-case hex of the bytes, in a new block.
char* KMCMS_ItemHexOf(const unsigned char* bytes, unsigned long length);

// A cleared list node from TRVKM_Malloc (a node is small: clearing it
// costs less than the allocator's own clearing call).
template <class Node>
Node* KMCMS_ZeroedNode()
{
    auto* node = static_cast<Node*>(TRVKM_Malloc(sizeof(Node)));
    if (node == nullptr)
        throw std::bad_alloc();
    std::memset(node, 0, sizeof(Node));
    return node;
}

// The contents of a DER element of the tag at the start of in, in the
// strict form (one identifier octet, the shortest definite length, at most
// three length octets), moving in past it; false for anything else.
// Inline: the readers call it for every element of a record.
inline bool KMCMS_StrictElement(KMCMSByteView& in, unsigned char tag, KMCMSByteView& contents)
{
    if (in.length < 2 || in.data[0] != tag)
        return false;
    unsigned long at = 2, length = in.data[1];
    if (length & 0x80) {
        const unsigned count = length & 0x7f;
        if (count == 0 || count > 3 || in.length < 2 + count || in.data[2] == 0)
            return false;
        length = 0;
        for (unsigned i = 0; i < count; ++i)
            length = (length << 8) | in.data[at++];
        if (length < 0x80)
            return false;
    }
    if (length > in.length - at)
        return false;
    contents = KMCMSByteView(in.data + at, length);
    in.skip(at + length);
    return true;
}

// The modulus's size where the key bytes hold an RSAPublicKey in strict
// DER (two non-empty INTEGERs, nothing after), counted as the key utility
// counts it: the bytes from the first non-zero one, less four bits where
// it is below 0x10.  False for any other form.
bool KMCMS_StrictModulusBits(const unsigned char* key, unsigned long length, int32_t& bits);

// The extension-kind index (TRVKM_CertExtensions' order) of the extension
// OID of these contents octets, or -1.
int KMCMS_ExtensionKindOf(const unsigned char* contents, size_t length);

#endif
