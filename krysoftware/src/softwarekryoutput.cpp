#include "softwarekryoutput.h"

#include "trvasnutility.h"

SoftwareKRYOutput::SoftwareKRYOutput(unsigned capacity, bool sensitive)
    : m_buffer(new buffer_t(capacity, TRVASNUtility::DEFAULT_MEMORY_FUNCS,
                            sensitive ? ASN_SENSITIVE : ASN_ORDINARY)),
      m_capacity(capacity), m_sensitive(sensitive)
{
}

TRVBuffer SoftwareKRYOutput::take(unsigned written)
{
    if (written == 0) {
        // An empty result is the ordinary empty buffer, without storage.
        m_buffer.reset();
        TRVBuffer empty;
        if (m_sensitive)
            empty.setSensitiveData();
        return empty;
    }
    m_buffer->length = written;
    return TRVBuffer(m_buffer.release());
}
