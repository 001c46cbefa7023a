/*
 * Holds a cryptographic key as a type, an algorithm and a format plus a blob of bytes, behind an
 * implementation object that each key owns alone. Blob changes after construction go through
 * replaceBlob(), which marks the outgoing storage sensitive if the key is private or secret at
 * that moment, and the destructor applies the same test. The type must therefore still describe
 * the old blob when that blob is given up.
 */
#include "trvkrykey.h"

#include "trverrorcodes.h"
#include "trvkryexception.h"
#include "trvpkcs11asnkeyrecord.h"

#include <limits>

class TRVKRYKeyImpl
{
public:
    TRVKRYKeyImpl(TRVKRYKey::Type type, TRVKRYKey::Algorithm algorithm, TRVKRYKey::Format format,
                  const TRVBuffer& blob)
        : m_type(type), m_algorithm(algorithm), m_format(format), m_blob(blob)
    {
    }

    TRVKRYKey::Type m_type;
    TRVKRYKey::Algorithm m_algorithm;
    TRVKRYKey::Format m_format;
    TRVBuffer m_blob;
};

namespace {

// Indexed by the enum's numeric value, so the order has to follow TRVKRYKey::Algorithm; a value of
// 8 or more prints as an empty string.
const char* const s_algorithmNames[] = {
    "ALGORITHM_NONE", "ALGORITHM_RSA", "ALGORITHM_DSA", "ALGORITHM_DES",
    "ALGORITHM_DES2KEY", "ALGORITHM_DES3KEY", "ALGORITHM_RC2", "ALGORITHM_RC4",
};

const char* const s_formatNames[] = {
    "FORMAT_NONE", "FORMAT_CLEAR_BUFFER", "FORMAT_ASNSUBJECTPUBLICKEYINFO_DER",
    "FORMAT_ASNPRIVATEKEYINFO_DER", "FORMAT_PKCS11",
};

const char* const s_typeNames[] = {
    "TYPE_NONE", "TYPE_PUBLIC", "TYPE_PRIVATE", "TYPE_SECRET",
};

// Values outside the table print nothing.
template <size_t N>
const char* nameOf(const char* const (&names)[N], unsigned value)
{
    return value < N ? names[value] : "";
}

} // namespace

TRVKRYKey::TRVKRYKey()
    : m_impl(new TRVKRYKeyImpl(TYPE_NONE, ALGORITHM_NONE, FORMAT_NONE, TRVBuffer()))
{
}

TRVKRYKey::TRVKRYKey(Type type, Algorithm algorithm, Format format, const r_buffer_t& keyBlob)
    : m_impl(new TRVKRYKeyImpl(type, algorithm, format, TRVBuffer()))
{
    // The destructor does not run for a constructor that throws, so m_impl has to be freed here.
    try {
        setKeyBlob(keyBlob);
    } catch (...) {
        delete m_impl;
        throw;
    }
}

TRVKRYKey::TRVKRYKey(const TRVKRYKey& other)
    : m_impl(new TRVKRYKeyImpl(*other.m_impl))
{
}

TRVKRYKey::~TRVKRYKey()
{
    if (holdsSecret())
        m_impl->m_blob.setSensitiveData();
    delete m_impl;
}

TRVKRYKey& TRVKRYKey::operator=(const TRVKRYKey& other)
{
    if (this == &other)
        return *this;
    // The blob goes first, while m_type still describes the old bytes. With the type copied first,
    // assigning a public key over a private one would leave the private bytes unmarked.
    replaceBlob(other.m_impl->m_blob);
    m_impl->m_type = other.m_impl->m_type;
    m_impl->m_algorithm = other.m_impl->m_algorithm;
    m_impl->m_format = other.m_impl->m_format;
    return *this;
}

TRVKRYKey::Type TRVKRYKey::getType() const
{
    return m_impl->m_type;
}

TRVKRYKey::Algorithm TRVKRYKey::getAlgorithm() const
{
    return m_impl->m_algorithm;
}

TRVKRYKey::Format TRVKRYKey::getFormat() const
{
    return m_impl->m_format;
}

const TRVBuffer& TRVKRYKey::getKeyBlob() const
{
    return m_impl->m_blob;
}

void TRVKRYKey::setType(Type type)
{
    m_impl->m_type = type;
}

void TRVKRYKey::setAlgorithm(Algorithm algorithm)
{
    m_impl->m_algorithm = algorithm;
}

void TRVKRYKey::setFormat(Format format)
{
    m_impl->m_format = format;
}

void TRVKRYKey::setKeyBlob(const r_buffer_t& keyBlob)
{
    // Null or empty input leaves the current blob in place; it does not clear it.
    if (keyBlob.data == nullptr || keyBlob.length == 0)
        return;
    // With a 32-bit unsigned int, a length of 4294967296 would otherwise narrow to 0 in the cast
    // below.
    if (keyBlob.length > std::numeric_limits<unsigned int>::max())
        throw TRVKRYException(TRVString("trvcms/src/trvkrykey"), __LINE__, TRV_ERR_RANGE_EXCEEDED,
                              TRVString("keyBlob is too long"));
    // A fresh copy that keeps the current storage's sensitivity mark.
    TRVBuffer fresh(m_impl->m_blob);
    fresh.assign(static_cast<unsigned int>(keyBlob.length), keyBlob.data);
    replaceBlob(fresh);
}

void TRVKRYKey::setKeyBlob(const TRVBuffer& keyBlob)
{
    replaceBlob(keyBlob);
}

std::ostream& TRVKRYKey::dump(std::ostream& stream) const
{
    stream << "TRVKRYKey"
           << "\n Algorithm: " << nameOf(s_algorithmNames, m_impl->m_algorithm)
           << "\n Format   : " << nameOf(s_formatNames, m_impl->m_format)
           << "\n Type     : " << nameOf(s_typeNames, m_impl->m_type)
           << "\n KeyRecord: ";
    // Other formats leave the KeyRecord heading empty, and the key bytes themselves are not
    // printed in any format.
    if (m_impl->m_format == FORMAT_PKCS11) {
        // A blob that is no key record raises here, after the headings.
        stream.flush();
        TRVPKCS11ASNKeyRecord record(m_impl->m_blob);
        stream << "\n  TokenLabel: " << record.getTokenLabel() << "\n  ObjectId:   " << record.getObjectId();
    }
    stream.flush();
    return stream;
}

// Private and secret key bytes are zeroed when their last holder lets go,
// whichever holder that is.
bool TRVKRYKey::holdsSecret() const
{
    return m_impl->m_type == TYPE_PRIVATE || m_impl->m_type == TYPE_SECRET;
}

// The storage given up is marked by the type the key has now; the new
// storage keeps whatever mark it had.
void TRVKRYKey::replaceBlob(const TRVBuffer& next)
{
    // This second holder keeps the old bytes reachable after the assignment, so that they can
    // still be marked.
    TRVBuffer old(m_impl->m_blob);
    m_impl->m_blob = next;
    if (holdsSecret())
        old.setSensitiveData();
}
