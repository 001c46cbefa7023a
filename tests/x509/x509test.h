// Helpers of the X.509, PKCS and CMS type tests: decoding, encoding and
// reading values of the record types back as plain C++ values.
#ifndef X509TEST_H
#define X509TEST_H

#include "asn_any.h"
#include "asn_charstring.h"
#include "asn_integer.h"
#include "asn_object.h"
#include "asn_oid.h"
#include "asn_sequence_of.h"
#include "asn_x500name.h"
#include "x509_certificate.h"
#include "fixturefile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

namespace x509test {

using fixture::Bytes;

inline Bytes encode(const asn_object& object, int* rc = nullptr)
{
    buffer_t out;
    int result = object.write(out);
    if (rc)
        *rc = result;
    else
        EXPECT_EQ(result, 0) << "write of " << object.get_type_name();
    return Bytes(out.data, out.data + out.length);
}

// Reads the DER into the object; the result code of read.
inline int decode(asn_object& object, const Bytes& der)
{
    r_buffer_t view(der.data(), der.size());
    return object.read(view);
}

// Decodes, checks that the whole input was one element, and re-encodes.
template <class T>
std::unique_ptr<T> decodeWhole(const Bytes& der, const std::string& what)
{
    auto object = std::make_unique<T>(ASN_ORDINARY);
    r_buffer_t view(der.data(), der.size());
    int rc = object->read(view);
    EXPECT_EQ(rc, 0) << what << ": read failed with 0x" << std::hex << rc;
    EXPECT_EQ(view.length, 0u) << what << ": bytes left after the element";
    return rc == 0 ? std::move(object) : nullptr;
}

inline Bytes der(const std::string& hex) { return fixture::fromHex(hex); }
inline std::string hexOf(const asn_object& object) { return fixture::toHex(encode(object)); }

inline std::string dotted(const asn_oid& oid)
{
    buffer_t out;
    if (oid.display(out) != 0)
        return "<absent>";
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

// Upper-case hex of the INTEGER contents without the sign byte a positive
// value with its top bit set carries (the form openssl prints serials in).
inline std::string serialHex(const asn_integer& serial)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (serial.get_value(bytes, length) != 0)
        return "<absent>";
    if (length > 1 && bytes[0] == 0)
        ++bytes, --length;
    std::string hex = fixture::toHex(bytes, length);
    for (char& c : hex)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return hex;
}

// Stores IA5 text without choosing a code set.
inline void setIA5(asn_charstring& s, const std::string& text)
{
    r_buffer_t view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ASSERT_EQ(s.set_value_IA5(view, 0), 0) << text;
}

// A name in the RFC 2253 order and separators, as UTF-8.
inline std::string rfc2253(const asn_x500name& name)
{
    buffer_t der;
    EXPECT_EQ(name.write(der), 0);
    asn_x500name copy;
    r_buffer_t view(der.data, der.length);
    EXPECT_EQ(copy.read(view), 0);
    copy.set_rdn_bigendian(0);
    copy.set_leading_rdn_separator(0);
    copy.set_rdn_separator(',');
    copy.set_ava_separator('+');
    buffer_t text;
    EXPECT_EQ(copy.get_value_UTF8(text), 0);
    return std::string(reinterpret_cast<const char*>(text.data), text.length);
}

// openssl's RFC 2253 text with its \XX escapes undone and its attribute
// names in the toolkit's short forms.
inline std::string opensslName(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size() && isxdigit(text[i + 1]) && isxdigit(text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    for (size_t at; (at = out.find("emailAddress=")) != std::string::npos;)
        out.replace(at, 12, "MAIL");
    return out;
}

inline Bytes extensionValue(const x509_Extension& e)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(e.extnValue.get_value(bytes, length), 0);
    return Bytes(bytes, bytes + length);
}

// The certificate's extension with that OID, or null.
inline const x509_Extension* findExtension(const TBSCertificate& tbs, const std::string& oid)
{
    const x509_Extensions& list = tbs.extensions.value();
    for (int i = 0; i < list.get_child_count(); ++i) {
        auto* e = static_cast<const x509_Extension*>(list.get_child(i));
        if (dotted(e->extnID) == oid)
            return e;
    }
    return nullptr;
}

// Just enough of the certificate-policies syntax (RFC 5280) to reach the
// user notices, whose qualifier stays an open type.
struct PolicyQualifierInfo : asn_sequence {
    asn_oid policyQualifierId;
    asn_any qualifier;
    explicit PolicyQualifierInfo(security_t s = ASN_ORDINARY) : asn_sequence(s)
    {
        asn_register_members(*this, policyQualifierId, qualifier);
    }
};
struct PolicyInformation : asn_sequence {
    asn_oid policyIdentifier;
    asn_sequence_of<PolicyQualifierInfo> policyQualifiers;
    explicit PolicyInformation(security_t s = ASN_ORDINARY) : asn_sequence(s)
    {
        policyQualifiers.set_optional(1);
        asn_register_members(*this, policyIdentifier, policyQualifiers);
    }
};
const char kUserNoticeQualifier[] = "1.3.6.1.5.5.7.2.2";

// The DER of every user-notice qualifier of a certificate-policies value.
inline std::vector<Bytes> userNotices(const Bytes& policies)
{
    std::vector<Bytes> notices;
    asn_sequence_of<PolicyInformation> list;
    EXPECT_EQ(decode(list, policies), 0);
    for (int i = 0; i < list.get_child_count(); ++i) {
        auto* p = static_cast<PolicyInformation*>(list.get_child(i));
        for (int j = 0; j < p->policyQualifiers.get_child_count(); ++j) {
            auto* q = static_cast<PolicyQualifierInfo*>(p->policyQualifiers.get_child(j));
            if (dotted(q->policyQualifierId) == kUserNoticeQualifier)
                notices.push_back(encode(q->qualifier));
        }
    }
    return notices;
}

}  // namespace x509test

#endif
