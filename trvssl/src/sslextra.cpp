/*
 * Builds, compares and frees singly linked string lists; appending and freeing both return the
 * head, so callers must store the result in place of their old pointer.
 */
#include "sslextra.h"

#include "trvbase.h"

#include <cstring>

trv_string_list* ssl_listFree(trv_string_list* list)
{
    while (list != nullptr) {
        // The link is read before its node is freed.
        trv_string_list* next = list->next;
        trv_free(list->string, nullptr);
        trv_free(list, nullptr);
        list = next;
    }
    return nullptr;
}

trv_string_list* ssl_listAppend(trv_string_list* list, const char* text)
{
    if (text == nullptr)
        return list;
    auto* node = static_cast<trv_string_list*>(trv_malloc(sizeof(trv_string_list), nullptr));
    if (node == nullptr)
        return list;
    node->string = trv_strdup(text, nullptr);
    node->next = nullptr;
    // A node whose text could not be copied is dropped before it is linked, so no list holds a
    // null string.
    if (node->string == nullptr) {
        trv_free(node, nullptr);
        return list;
    }
    if (list == nullptr)
        return node;
    trv_string_list* last = list;
    while (last->next != nullptr)
        last = last->next;
    last->next = node;
    return list;
}

// An empty list on either side gives -1.
int ssl_listIntersect(const trv_string_list* first, const trv_string_list* second)
{
    for (const trv_string_list* a = first; a != nullptr; a = a->next) {
        for (const trv_string_list* b = second; b != nullptr; b = b->next) {
            if (std::strcmp(a->string, b->string) == 0)
                return 0;
        }
    }
    return -1;
}
