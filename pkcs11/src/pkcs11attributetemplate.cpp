/*
 * Keeps attribute values by type and presents them as the CK_ATTRIBUTE array that Cryptoki takes.
 * Adding a type again replaces its value. The array borrows the stored bytes, so the template must
 * outlive it and stay unchanged while it is in use.
 */
#include "pkcs11attributetemplate.h"

#include <cstring>
#include <vector>

namespace {

TRVBuffer zeroBytes(unsigned int length)
{
    const std::vector<unsigned char> zeros(length);
    return TRVBuffer(length, zeros.data());
}

} // namespace

void PKCS11AttributeTemplate::addAttribute(CK_ATTRIBUTE_TYPE type)
{
    // The size chosen here is the room a later read offers the token: a CK_ULONG starts with 8
    // bytes and can be answered at once, while a label or CKA_ID starts empty and has its length
    // asked first.
    switch (getValueKind(type)) {
    case KIND_ULONG:
        m_values[type] = zeroBytes(sizeof(CK_ULONG));
        break;
    case KIND_BOOL:
        m_values[type] = zeroBytes(sizeof(CK_BBOOL));
        break;
    default:
        m_values[type] = TRVBuffer();
        break;
    }
}

void PKCS11AttributeTemplate::addAttribute(CK_ATTRIBUTE_TYPE type, const TRVBuffer& value)
{
    m_values[type] = value;
}

void PKCS11AttributeTemplate::addAttribute(CK_ATTRIBUTE_TYPE type, CK_ULONG value)
{
    // The number is stored as its bytes in machine order, the form Cryptoki reads.
    addAttribute(type, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}

void PKCS11AttributeTemplate::addAttribute(CK_ATTRIBUTE_TYPE type, unsigned char flag)
{
    // Exactly 1 means true; a flag of 2 or 255 is stored as CK_FALSE.
    const CK_BBOOL value = flag == 1 ? CK_TRUE : CK_FALSE;
    addAttribute(type, &value, sizeof value);
}

void PKCS11AttributeTemplate::addAttribute(CK_ATTRIBUTE_TYPE type, const unsigned char* bytes, unsigned int length)
{
    m_values[type] = TRVBuffer(length, bytes);
}

bool PKCS11AttributeTemplate::getAttribute(CK_ATTRIBUTE_TYPE type, TRVBuffer& value) const
{
    const auto found = m_values.find(type);
    if (found == m_values.end())
        return false;
    value.assign(found->second.getLength(), found->second.getValue());
    return true;
}

bool PKCS11AttributeTemplate::getAttribute(CK_ATTRIBUTE_TYPE type, CK_ULONG& value) const
{
    const auto found = m_values.find(type);
    if (found == m_values.end())
        return false;
    // A value of another length gives 0 and still returns true, so true says only that the
    // attribute is present. The copy by memcpy needs no alignment of the stored bytes.
    value = 0;
    if (found->second.getLength() == sizeof value)
        std::memcpy(&value, found->second.getValue(), sizeof value);
    return true;
}

void PKCS11AttributeTemplate::getCKAttributes(std::unique_ptr<CK_ATTRIBUTE[]>& attributes) const
{
    // An empty template leaves the caller's pointer as it was; callers pass a null one, to go with
    // a count of 0.
    if (m_values.empty())
        return;
    attributes.reset(new CK_ATTRIBUTE[m_values.size()]);
    CK_ATTRIBUTE* next = attributes.get();
    for (const auto& entry : m_values) {
        // The token may write into the value's own storage (attribute reads).
        next->type = entry.first;
        next->pValue = const_cast<unsigned char*>(entry.second.getValue());
        next->ulValueLen = entry.second.getLength();
        ++next;
    }
}

unsigned int PKCS11AttributeTemplate::getCount() const
{
    return static_cast<unsigned int>(m_values.size());
}

void PKCS11AttributeTemplate::clear()
{
    m_values.clear();
}

PKCS11AttributeTemplate::ValueKind PKCS11AttributeTemplate::getValueKind(CK_ATTRIBUTE_TYPE type)
{
    switch (type) {
    case CKA_CLASS:
    case CKA_CERTIFICATE_TYPE:
    case CKA_KEY_TYPE:
    case CKA_MODULUS_BITS:
    case CKA_VALUE_LEN:
        return KIND_ULONG;
    case CKA_TOKEN:
    case CKA_PRIVATE:
    case CKA_EXTRACTABLE:
    case CKA_LOCAL:
    case CKA_NEVER_EXTRACTABLE:
    case CKA_ALWAYS_SENSITIVE:
    case CKA_MODIFIABLE:
        return KIND_BOOL;
    case CKA_LABEL:
    case CKA_APPLICATION:
        return KIND_STRING;
    case CKA_VALUE:
    case CKA_ISSUER:
    case CKA_SERIAL_NUMBER:
    case CKA_SUBJECT:
    case CKA_ID:
    case CKA_MODULUS:
    case CKA_PUBLIC_EXPONENT:
    case CKA_VALUE_BITS:
    case CKA_VENDOR_DEFINED:
        return KIND_BYTES;
    case CKA_START_DATE:
    case CKA_END_DATE:
        return KIND_DATE;
    default:
        break;
    }
    // The key-usage flags CKA_SENSITIVE to CKA_DERIVE, and the private key's
    // numbers CKA_PRIVATE_EXPONENT to CKA_COEFFICIENT and CKA_PRIME to CKA_BASE.
    if (type >= CKA_SENSITIVE && type <= CKA_DERIVE)
        return KIND_BOOL;
    // CKA_MODULUS, CKA_MODULUS_BITS and CKA_PUBLIC_EXPONENT lie just below the first range, which
    // is why the switch names them.
    if ((type >= CKA_PRIVATE_EXPONENT && type <= CKA_COEFFICIENT) || (type >= CKA_PRIME && type <= CKA_BASE))
        return KIND_BYTES;
    return KIND_UNKNOWN;
}
