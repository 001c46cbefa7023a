/*
 * Gathers a field's text in one growing block that release hands to the caller, while the
 * destructor frees a block never handed out. Values A and B of one RDN and C of the next join as
 * "A + B, C".
 */
#include "trvkmtakenapartfield.h"

#include "trvkm.h"

#include <climits>
#include <cstring>
#include <new>

KMCMSTakenApartField::~KMCMSTakenApartField()
{
    if (m_text != nullptr)
        TRVKM_Free(m_text);
}

void KMCMSTakenApartField::join(const char* text, size_t length, int rdn)
{
    const std::string_view between = separator(rdn, m_rdn, m_length);
    append(between.data(), between.size());
    append(text, length);
    m_rdn = rdn;
}

void KMCMSTakenApartField::keepFirst(const char* text, size_t length)
{
    if (length == 0)
        return;
    m_length = 0;
    append(text, length);
    m_found = true;
}

char* KMCMSTakenApartField::release()
{
    // A failure wins over text already gathered; that text stays with the object and is freed by
    // its destructor.
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_length == 0)
        return nullptr;
    // reserve keeps the capacity above the length, so the NUL has room.
    m_text[m_length] = '\0';
    char* text = m_text;
    m_text = nullptr;
    return text;
}

void KMCMSTakenApartField::append(const char* bytes, size_t length)
{
    reserve(m_length + length);
    std::memcpy(m_text + m_length, bytes, length);
    m_length += length;
}

void KMCMSTakenApartField::reserve(size_t length)
{
    if (length < m_capacity && m_text != nullptr)
        return;
    // Growth starts from a capacity no larger than length, so this bound keeps the doubled size
    // within unsigned.
    if (length >= UINT_MAX / 2)
        throw std::bad_alloc();
    const size_t capacity = length + 1 > 2 * m_capacity ? length + 1 : 2 * m_capacity;
    auto* grown = static_cast<char*>(m_text != nullptr ? TRVKM_Realloc(m_text, unsigned(capacity))
                                                       : TRVKM_Malloc(unsigned(capacity)));
    if (grown == nullptr)
        throw std::bad_alloc();
    m_text = grown;
    m_capacity = capacity;
}
