// Key-database records, the PKCS #11 key record and PKCS #7 signed data
// from hostile bytes: a read fails cleanly or succeeds, and what is then
// written reads back to the same encoding.  What was read is also handed to
// the text operations callers apply to stored records and received names:
// labels as strings, names in RFC 2253 form (which, when it parses back,
// must write the same text).
#include "asn_x500name.h"
#include "fuzz_asn_types.h"
#include "trvasncrlrecord.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnsigneddata.h"
#include "trvasnutility.h"
#include "trvexception.h"
#include "trvpkcs11asnkeyrecord.h"

namespace {

template <class T>
bool decoded(T& object, const unsigned char* data, size_t size)
{
    r_buffer_t view(data, size);
    return object.read(view) == 0;
}

// An RDN without AVAs has no RFC 2253 form; its text is not checked.
bool hasEmptyRDN(const asn_x500name& name)
{
    for (int k = 0; k < name.get_child_count(); ++k)
        if (name.get_element(k)->get_child_count() == 0)
            return true;
    return false;
}

void nameText(const asn_x500name& name)
{
    TRVString text;
    try {
        text = TRVASNUtility::getRFC2253String(name, 0);
    } catch (const TRVException&) {
        return;   // a value with no UTF-8 form
    }
    if (hasEmptyRDN(name))
        return;
    asn_x500name back;
    try {
        const r_buffer_t view(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        TRVASNUtility::setRFC2253Name(back, view, STR_REP_UTF8, 0);
    } catch (const TRVException&) {
        return;   // an RDN without AVAs has no RFC 2253 form
    }
    if (TRVASNUtility::getRFC2253String(back, 0) != text)
        __builtin_trap();
}

void labelText(const TRVASNLabelString& label)
{
    try {
        TRVASNUtility::getAsString(label);
    } catch (const TRVException&) {
    }
}

void recordTexts(const unsigned char* data, size_t size)
{
    asn_x500name name;
    if (decoded(name, data, size))
        nameText(name);
    TRVASNKeyRecord key;
    if (decoded(key, data, size)) {
        labelText(key.label);
        long flags = 0;
        key.flags.get_value(flags);
        try {
            nameText(key.getCertificate().tbsCertificate.subject);
            nameText(key.getCertificate().tbsCertificate.issuer);
            key.getEncryptedPrivateKeyInfo();
        } catch (const TRVException&) {
        }
    }
    TRVASNCRLRecord crl;
    if (decoded(crl, data, size))
        labelText(crl.label);
    TRVPKCS11ASNKeyRecord token;
    if (decoded(token, data, size)) {
        try {
            token.getObjectId();
            token.getTokenLabel();
        } catch (const TRVException&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzz_round_trip<TRVASNKeyRecord>(data, size);
    fuzz_round_trip<TRVASNKeyPairRecord>(data, size);
    fuzz_round_trip<TRVASNCRLRecord>(data, size);
    fuzz_round_trip<TRVPKCS11ASNKeyRecord>(data, size);
    fuzz_round_trip<TRVASNSignedDataContentInfo>(data, size);
    fuzz_round_trip<TRVASNSignedData>(data, size);
    recordTexts(data, size);
    return 0;
}
