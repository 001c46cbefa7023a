/*
 * Settles at construction whether the kit writes into the object's own array or into a separate
 * buffer, and take later returns the written bytes from whichever was chosen.
 */
#include "softwarekryoutput.h"

#include "softwarekrysupport.h"
#include "trvasnutility.h"

#include <openssl/crypto.h>

#include <utility>

SoftwareKRYOutput::SoftwareKRYOutput(unsigned capacity, bool sensitive)
    : m_capacity(capacity), m_sensitive(sensitive)
{
    // Room of 32 bytes stays in m_small; 33 needs a buffer.
    if (capacity > SMALL)
        m_buffer.emplace(capacity, TRVASNUtility::DEFAULT_MEMORY_FUNCS,
                         sensitive ? ASN_SENSITIVE : ASN_ORDINARY);
}

SoftwareKRYOutput::~SoftwareKRYOutput()
{
    if (m_sensitive)
        OPENSSL_cleanse(m_small, sizeof m_small);
}

TRVBuffer SoftwareKRYOutput::take(unsigned written)
{
    if (written == 0)
        return empty();
    if (!m_buffer)
        return SoftwareKRYSupport::result(m_small, written, m_sensitive);
    // Cuts the length to what was written: 1000 bytes in room for 1352 give length 1000.
    m_buffer->length = written;
    return TRVBuffer(std::move(*m_buffer));
}

// The ordinary empty buffer, without storage.
TRVBuffer SoftwareKRYOutput::empty() const
{
    TRVBuffer none;
    if (m_sensitive)
        none.setSensitiveData();
    return none;
}
