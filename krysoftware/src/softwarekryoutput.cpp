#include "softwarekryoutput.h"

#include "softwarekrysupport.h"
#include "trvasnutility.h"

#include <openssl/crypto.h>

SoftwareKRYOutput::SoftwareKRYOutput(unsigned capacity, bool sensitive)
    : m_capacity(capacity), m_sensitive(sensitive)
{
    if (capacity > SMALL)
        m_buffer.reset(new buffer_t(capacity, TRVASNUtility::DEFAULT_MEMORY_FUNCS,
                                    sensitive ? ASN_SENSITIVE : ASN_ORDINARY));
}

SoftwareKRYOutput::~SoftwareKRYOutput()
{
    if (m_sensitive)
        OPENSSL_cleanse(m_small, sizeof m_small);
}

TRVBuffer SoftwareKRYOutput::take(unsigned written)
{
    if (written == 0) {
        m_buffer.reset();
        return empty();
    }
    if (!m_buffer)
        return SoftwareKRYSupport::result(m_small, written, m_sensitive);
    m_buffer->length = written;
    return TRVBuffer(m_buffer.release());
}

// The ordinary empty buffer, without storage.
TRVBuffer SoftwareKRYOutput::empty() const
{
    TRVBuffer none;
    if (m_sensitive)
        none.setSensitiveData();
    return none;
}
