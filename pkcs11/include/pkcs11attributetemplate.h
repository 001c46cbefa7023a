/*
 * PKCS11AttributeTemplate: a PKCS #11 attribute template, at most one value
 * per attribute type, kept in ascending type order.  Values are shared
 * TRVBuffers.  A number is sizeof(CK_ULONG) bytes in host order and a
 * boolean one byte, as the platform's Cryptoki ABI has them.
 *
 * A placeholder (addAttribute with a type alone) reserves room for a
 * token's answer: a number or a boolean its fixed size, anything else
 * nothing, so that the token reports the length first.  The array that
 * getCKAttributes makes points into the template's own buffers; a token
 * that writes values writes them there.
 */
#ifndef PKCS11ATTRIBUTETEMPLATE_H
#define PKCS11ATTRIBUTETEMPLATE_H

#include "pkcs11types.h"
#include "trvbuffer.h"

#include <map>
#include <memory>

class PKCS11AttributeTemplate
{
public:
    enum ValueKind : unsigned char {
        KIND_UNKNOWN = 0,
        KIND_ULONG = 1,
        KIND_BOOL = 2,
        KIND_STRING = 3,
        KIND_BYTES = 4,
        KIND_DATE = 5
    };

    void addAttribute(CK_ATTRIBUTE_TYPE type);
    void addAttribute(CK_ATTRIBUTE_TYPE type, const TRVBuffer& value);
    void addAttribute(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
    // 1 when flag is 1, else 0.
    void addAttribute(CK_ATTRIBUTE_TYPE type, unsigned char flag);
    void addAttribute(CK_ATTRIBUTE_TYPE type, const unsigned char* bytes, unsigned int length);

    // False when the type is absent.  An empty value leaves the buffer as
    // it was (TRVBuffer::assign).
    bool getAttribute(CK_ATTRIBUTE_TYPE type, TRVBuffer& value) const;
    // A value of another size than a CK_ULONG gives 0: a token that answers
    // with the wrong width is never read past its value.
    bool getAttribute(CK_ATTRIBUTE_TYPE type, CK_ULONG& value) const;

    // The entries as a CK_ATTRIBUTE array in type order; an empty template
    // leaves the pointer as it is.  Valid while the template is unchanged.
    void getCKAttributes(std::unique_ptr<CK_ATTRIBUTE[]>& attributes) const;
    unsigned int getCount() const;
    void clear();

    static ValueKind getValueKind(CK_ATTRIBUTE_TYPE type);

private:
    std::map<CK_ATTRIBUTE_TYPE, TRVBuffer> m_values;
};

#endif
