// What the trust and query operations share beside the shape of an
// operation on an open database (trvkmopendb.h): tracing a caught
// exception first, and building lists that are released whole when
// anything fails before they are handed out.
#ifndef TRVKMTRUSTGUARD_H
#define TRVKMTRUSTGUARD_H

#include "trvkmguard.h"
#include "trvkmopendb.h"
#include "trvkmtrust.h"

#include "trvdbmanager.h"

#include <cstring>

// Writes a toolkit exception to the trace before it goes on to be mapped.
template <class Body>
int KMCMS_DumpingFirst(Body body)
{
    try {
        return body();
    } catch (const TRVException& failure) {
        KMCMS_DumpException(failure);
        throw;
    }
}

// A list of {element, next} nodes from TRVKM_Malloc under construction,
// released with its Free function unless handed out.  A node that cannot
// be allocated raises the code 71.
template <class Node>
class KMCMSListBuilder {
public:
    explicit KMCMSListBuilder(void (*freeList)(Node*)) : m_free(freeList) {}
    ~KMCMSListBuilder() { m_free(m_first); }
    KMCMSListBuilder(const KMCMSListBuilder&) = delete;
    KMCMSListBuilder& operator=(const KMCMSListBuilder&) = delete;

    Node& pushFront()
    {
        Node* node = newNode();
        node->next = m_first;
        if (m_first == nullptr)
            m_tail = &node->next;
        m_first = node;
        return *node;
    }
    Node& pushBack()
    {
        Node* node = newNode();
        *m_tail = node;
        m_tail = &node->next;
        return *node;
    }
    Node* release()
    {
        Node* first = m_first;
        m_first = nullptr;
        m_tail = &m_first;
        return first;
    }

private:
    static Node* newNode()
    {
        Node* node = static_cast<Node*>(TRVKM_Malloc(sizeof(Node)));
        if (node == nullptr)
            throw int(TRVKM_ERR_MEMORY_ALLOCATE);
        std::memset(node, 0, sizeof(Node));
        return node;
    }

    void (*m_free)(Node*);
    Node* m_first = nullptr;
    Node** m_tail = &m_first;
};

#endif
