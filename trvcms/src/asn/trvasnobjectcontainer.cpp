/*
 * Keeps an ordered list of asn_object pointers which, depending on the ownership given at
 * construction, deletes its elements at the end. Insertions pass one acceptance test and answer 1
 * or 0; removals hand the pointer back; lookups answer null where there is no element. Nothing
 * here throws for a bad index or an empty list, so callers must check the results.
 */
#include "trvasnobjectcontainer.h"

#include "asn_object.h"

#include <algorithm>
#include <deque>

struct TRVASNObjectList {
    std::deque<asn_object*> elements;
    int ownsElements;
};

TRVASNObjectContainer::TRVASNObjectContainer(const TRVOwnership& ownership)
    : m_list(new TRVASNObjectList{{}, ownership == OWNERSHIP_OWNED ? 1 : 0})
{
}

// Only elements still in the list are deleted; those taken out by erase or a pop belong to whoever
// received them.
TRVASNObjectContainer::~TRVASNObjectContainer()
{
    if (m_list->ownsElements) {
        for (asn_object* element : m_list->elements)
            delete element;
    }
    delete m_list;
}

// An owning list refuses a pointer it already holds, because the destructor would delete it twice.
// The search is linear, so each insertion into an owning list costs time in its size.
bool TRVASNObjectContainer::acceptable(const asn_object* element) const
{
    if (element == nullptr)
        return false;
    if (!m_list->ownsElements)
        return true;
    const std::deque<asn_object*>& elements = m_list->elements;
    return std::find(elements.begin(), elements.end(), element) == elements.end();
}

// The index must name an existing element: with three elements, 2 inserts before the last and 3
// answers 0. An empty list therefore accepts nothing here and needs a push. After a 0 the element
// has not been taken and stays with the caller.
int TRVASNObjectContainer::insert(unsigned int index, asn_object* element)
{
    if (!acceptable(element) || index >= size())
        return 0;
    m_list->elements.insert(m_list->elements.begin() + index, element);
    return 1;
}

int TRVASNObjectContainer::push_front(asn_object* element)
{
    if (!acceptable(element))
        return 0;
    m_list->elements.push_front(element);
    return 1;
}

int TRVASNObjectContainer::push_back(asn_object* element)
{
    if (!acceptable(element))
        return 0;
    m_list->elements.push_back(element);
    return 1;
}

// Removes without deleting, even from an owning list, so the caller must then dispose of the
// element.
asn_object* TRVASNObjectContainer::erase(unsigned int index)
{
    if (index >= size())
        return nullptr;
    asn_object* element = m_list->elements[index];
    m_list->elements.erase(m_list->elements.begin() + index);
    return element;
}

asn_object* TRVASNObjectContainer::pop_front()
{
    if (m_list->elements.empty())
        return nullptr;
    asn_object* element = m_list->elements.front();
    m_list->elements.pop_front();
    return element;
}

asn_object* TRVASNObjectContainer::pop_back()
{
    if (m_list->elements.empty())
        return nullptr;
    asn_object* element = m_list->elements.back();
    m_list->elements.pop_back();
    return element;
}

bool TRVASNObjectContainer::ownsElements() const
{
    return m_list->ownsElements != 0;
}

unsigned int TRVASNObjectContainer::size() const
{
    return static_cast<unsigned int>(m_list->elements.size());
}

const asn_object* TRVASNObjectContainer::operator[](unsigned int index) const
{
    return index < size() ? m_list->elements[index] : nullptr;
}

const asn_object* TRVASNObjectContainer::front() const
{
    return m_list->elements.empty() ? nullptr : m_list->elements.front();
}

const asn_object* TRVASNObjectContainer::back() const
{
    return m_list->elements.empty() ? nullptr : m_list->elements.back();
}

// The non-const forms answer what the const ones find; the elements
// themselves were never const.
asn_object* TRVASNObjectContainer::operator[](unsigned int index)
{
    return const_cast<asn_object*>(static_cast<const TRVASNObjectContainer&>(*this)[index]);
}

asn_object* TRVASNObjectContainer::front()
{
    return const_cast<asn_object*>(static_cast<const TRVASNObjectContainer&>(*this).front());
}

asn_object* TRVASNObjectContainer::back()
{
    return const_cast<asn_object*>(static_cast<const TRVASNObjectContainer&>(*this).back());
}
