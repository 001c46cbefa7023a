// The owning list shared by the store-item containers: a double-ended queue
// of item pointers that deletes its items when it was built owning them.
// Null items are refused; an item taken out with erase or a pop belongs to
// the caller from then on, also when the container owns its items.
#ifndef TRVITEMCONTAINER_H
#define TRVITEMCONTAINER_H

#include "trvownership.h"

#include <deque>

template <class Item>
class TRVItemContainer
{
public:
    explicit TRVItemContainer(const TRVOwnership& ownership)
        : m_list(new List{std::deque<Item*>(), ownership == OWNERSHIP_OWNED})
    {
    }

    virtual ~TRVItemContainer()
    {
        if (m_list->owned)
            for (Item* item : m_list->items)
                delete item;
        delete m_list;
    }

    TRVItemContainer(const TRVItemContainer&) = delete;
    TRVItemContainer& operator=(const TRVItemContainer&) = delete;

    // Before the element at the index; an index at or past the end is
    // refused (push_back appends).
    bool insert(unsigned int index, Item* item)
    {
        if (item == nullptr || index >= size())
            return false;
        m_list->items.insert(m_list->items.begin() + index, item);
        return true;
    }

    bool push_front(Item* item)
    {
        if (item == nullptr)
            return false;
        m_list->items.push_front(item);
        return true;
    }

    bool push_back(Item* item)
    {
        if (item == nullptr)
            return false;
        m_list->items.push_back(item);
        return true;
    }

    Item* erase(unsigned int index)
    {
        if (index >= size())
            return nullptr;
        Item* item = m_list->items[index];
        m_list->items.erase(m_list->items.begin() + index);
        return item;
    }

    Item* pop_front()
    {
        if (m_list->items.empty())
            return nullptr;
        Item* item = m_list->items.front();
        m_list->items.pop_front();
        return item;
    }

    Item* pop_back()
    {
        if (m_list->items.empty())
            return nullptr;
        Item* item = m_list->items.back();
        m_list->items.pop_back();
        return item;
    }

    unsigned int size() const { return static_cast<unsigned int>(m_list->items.size()); }

    Item* operator[](unsigned int index) { return index < size() ? m_list->items[index] : nullptr; }
    const Item* operator[](unsigned int index) const { return index < size() ? m_list->items[index] : nullptr; }
    Item* front() { return m_list->items.empty() ? nullptr : m_list->items.front(); }
    const Item* front() const { return m_list->items.empty() ? nullptr : m_list->items.front(); }
    Item* back() { return m_list->items.empty() ? nullptr : m_list->items.back(); }
    const Item* back() const { return m_list->items.empty() ? nullptr : m_list->items.back(); }

private:
    struct List
    {
        std::deque<Item*> items;
        bool owned;
    };

    List* m_list;
};

#endif
