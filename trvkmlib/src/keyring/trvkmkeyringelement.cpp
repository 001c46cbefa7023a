// The key-ring element list: nodes, copies, searches and the kinds of an
// element.
#include "trvkmkeyringformat.h"

#include <cstring>

namespace {

// Keeps a key ring in memory as a linked list of nodes, each pointing to an element made of data
// blocks with separate lengths. A block counts as there only with both a pointer and a nonzero
// length, and an element's kind follows from which blocks it has. Searches and the cursor walk
// return deep copies that the caller releases with webdb_freewebdb, while the list keeps its own
// elements. Only webdb_qpasswdexpire takes the file mutex here; the other functions leave locking
// to their callers.
bool present(const _WEBDB* element, unsigned int block)
{
    return element->data[block] != nullptr && element->length[block] != 0;
}

bool holds(const _WEBDB* element, unsigned int block, const void* bytes, unsigned int length)
{
    return element != nullptr && element->length[block] == length && length != 0 &&
           element->data[block] != nullptr && std::memcmp(element->data[block], bytes, length) == 0;
}

// A copy of the first element that matches, or null.
template <class Match>
_WEBDB* copyOfFirst(const _webdb_head& head, Match match)
{
    // Null can also mean that copying the match failed; the search does not go on to a later one.
    for (const _webdb_element* node = head.list; node != nullptr; node = node->next)
        if (node->element != nullptr && match(node->element))
            return webdb_dupwebdb(node->element);
    return nullptr;
}

void wipeAndFree(unsigned char* data, unsigned int length)
{
    if (data != nullptr)
        explicit_bzero(data, length);
    TRVKM_Free(data);
}

}  // namespace

// m_end ends up at the null link that closes the list: the head pointer itself when the list is
// empty, otherwise the last node's next. Appending therefore needs no special case for the first
// node.
KMKeyRing::ListEnd::ListEnd(_webdb_element*& list) : m_end(&list)
{
    while (*m_end != nullptr)
        m_end = &(*m_end)->next;
}

// The list takes the element only when 0 is returned; after a failed allocation the list is
// unchanged and the element is still the caller's.
int KMKeyRing::ListEnd::append(_WEBDB* element)
{
    _webdb_element* node = static_cast<_webdb_element*>(TRVKM_Calloc(1, sizeof(_webdb_element)));
    if (node == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    node->element = element;
    *m_end = node;
    m_end = &node->next;
    return 0;
}

// Walks the list: callers that append many elements keep a ListEnd.
int webdb_append_element(_webdb_element** list, _WEBDB* element)
{
    if (list == nullptr || element == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMKeyRing::ListEnd(*list).append(element);
}

// Null is returned for empty input as well as for a failed allocation, and error is written only
// for the second, so callers set it to 0 beforehand.
unsigned char* webdb_dupdata(const unsigned char* data, unsigned int length, int* error)
{
    if (length == 0 || data == nullptr)
        return nullptr;
    unsigned char* copy = static_cast<unsigned char*>(TRVKM_Malloc(length));
    if (copy == nullptr) {
        if (error != nullptr)
            *error = TRVKM_ERR_MEMORY_ALLOCATE;
        return nullptr;
    }
    std::memcpy(copy, data, length);
    return copy;
}

_WEBDB* webdb_dupwebdb(const _WEBDB* element)
{
    if (element == nullptr)
        return nullptr;
    _WEBDB* copy = static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB)));
    if (copy == nullptr)
        return nullptr;
    copy->flags = element->flags;
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        if (!present(element, block))
            continue;
        int error = 0;
        copy->data[block] = webdb_dupdata(element->data[block], element->length[block], &error);
        if (copy->data[block] == nullptr) {
            // Blocks not reached yet are still null from the zeroed allocation, so a partial copy
            // is freed like a whole one.
            webdb_freewebdb(copy);
            return nullptr;
        }
        copy->length[block] = element->length[block];
    }
    return copy;
}

void webdb_freewebdb(_WEBDB* element)
{
    if (element == nullptr)
        return;
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        // Only these two blocks are wiped before release; another block that comes to hold secrets
        // has to be added here.
        if (block == WEBDB_OPAQUE || block == WEBDB_PRIVATE_KEY)
            wipeAndFree(element->data[block], element->length[block]);
        else
            TRVKM_Free(element->data[block]);
    }
    explicit_bzero(element, sizeof *element);
    TRVKM_Free(element);
}

void webdb_freeel(_webdb_element* node)
{
    if (node == nullptr)
        return;
    webdb_freewebdb(node->element);
    TRVKM_Free(node);
}

// The head comes by value, so the caller's own list and password pointers are stale afterwards and
// must not be used again.
void webdb_deletewholedb(_webdb_head head)
{
    for (_webdb_element* node = head.list; node != nullptr;) {
        _webdb_element* next = node->next;
        webdb_freeel(node);
        node = next;
    }
    if (head.password != nullptr)
        wipeAndFree(reinterpret_cast<unsigned char*>(head.password), unsigned(std::strlen(head.password)));
}

_WEBDB* webdb_getentrybylabel(_webdb_head head, const char* label)
{
    if (label == nullptr)
        return nullptr;
    // The terminator counts: the label ab is compared as 3 bytes, so a label stored without its
    // zero byte does not match.
    const unsigned int length = unsigned(std::strlen(label)) + 1;
    return copyOfFirst(head, [&](const _WEBDB* e) { return holds(e, WEBDB_LABEL, label, length); });
}

_WEBDB* webdb_getentrybyname(_webdb_head head, const char* name, unsigned short length)
{
    if (name == nullptr)
        return nullptr;
    return copyOfFirst(head, [&](const _WEBDB* e) { return holds(e, WEBDB_SUBJECT, name, length); });
}

_WEBDB* webdb_getentrybykey(_webdb_head head, const char* key, unsigned short length)
{
    if (key == nullptr)
        return nullptr;
    return copyOfFirst(head, [&](const _WEBDB* e) { return holds(e, WEBDB_PUBLIC_KEY, key, length); });
}

_WEBDB* webdb_getnext(_webdb_head head, void** cursor)
{
    if (cursor == nullptr || head.list == nullptr)
        return nullptr;
    // A null cursor starts at the head, and the last node sets it back to null. Callers stop when
    // it comes back null, or the next call starts over.
    const _webdb_element* node = *cursor != nullptr ? static_cast<const _webdb_element*>(*cursor) : head.list;
    *cursor = node->next;
    return webdb_dupwebdb(node->element);
}

_WEBDB* webdb_getdefaultpriv(_webdb_head head)
{
    return copyOfFirst(head, [](const _WEBDB* e) { return webdb_isKeyCertEntry(e) != 0; });
}

int32_t webdb_qpasswdexpire(_webdb_head* head)
{
    if (head == nullptr)
        return 0;
    KMKeyRing::FileLock hold(KMKeyRing::fileMutex());
    return head->expiry;
}

// This test and the next two exclude one another; an element with neither a private key nor
// certificates passes none of them.
int webdb_isKeyCertEntry(const _WEBDB* element)
{
    return element != nullptr && present(element, WEBDB_PRIVATE_KEY) && present(element, WEBDB_CERTIFICATES);
}

int webdb_isPureCertEntry(const _WEBDB* element)
{
    return element != nullptr && !present(element, WEBDB_PRIVATE_KEY) && present(element, WEBDB_CERTIFICATES);
}

int webdb_isReqKeyEntry(const _WEBDB* element)
{
    return element != nullptr && present(element, WEBDB_PRIVATE_KEY) && !present(element, WEBDB_CERTIFICATES);
}

// Looks at the CRL block alone, so an element can pass this and one of the tests above.
int webdb_isCRLEntry(const _WEBDB* element)
{
    return element != nullptr && present(element, WEBDB_CRL);
}
