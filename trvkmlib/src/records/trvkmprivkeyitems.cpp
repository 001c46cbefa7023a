// A private key between its clear PKCS #8 form and the encrypted form in
// which key databases keep it, as interface items.
#include "trvkmtrustguard.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnutility.h"
#include "trvkryutility.h"

namespace {

// A view of caller's bytes; a null pointer is an empty view.
r_buffer_t viewOf(const unsigned char* bytes, unsigned int length)
{
    // A null pointer gives an empty view even when length is not 0, so a stale length never leads
    // to a read through null.
    return bytes != nullptr ? r_buffer_t(bytes, length) : r_buffer_t();
}

}  // namespace

// Decodes the wrapped key, decrypts it with the password and turns the clear key into an item that
// the caller then owns.
int KMCMS_GetPrivKeyInfoItemFromEPKIItem(const TRVKM_EPKIItem* epkiItem, const char* password,
                                         TRVKM_PrivKeyInfoItem** privKeyInfoItem)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetPrivKeyInfoItemFromEPKIItem()");
    // These checks come before the output is cleared: on this return *privKeyInfoItem keeps its
    // old value, while after any later failure it is null.
    if (privKeyInfoItem == nullptr || epkiItem == nullptr || password == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *privKeyInfoItem = nullptr;
    return KMCMS_Guarded([&] {
        EncryptedPrivateKeyInfo encrypted;
        TRVASNUtility::setDEREncoding(viewOf(epkiItem->epkiBER, epkiItem->epkiBERLen), encrypted);
        // Holds the decrypted key, and is the one object here made with ASN_SENSITIVE; the
        // encrypted form is not.
        PrivateKeyInfo key(ASN_SENSITIVE);
        KMCMS_GetPrivateKeyInfo(encrypted, TRVKRYUtility::getPasswordAsBuffer(password), key);
        *privKeyInfoItem = KMCMS_GetPrivKeyInfoItemFromAsnPrivKeyInfo(key);
        return 0;
    });
}

// The way back: clear DER in, an item of the key encrypted under the password out.
int KMCMS_GetEPKIItemFromPrivateKey(const unsigned char* privKeyInfoBER, unsigned int privKeyInfoBERLen,
                                    const char* password, TRVKM_EPKIItem** epkiItem)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetEPKIItemFromPrivKey()");
    // An empty input is refused here, whereas the function above hands an empty view on to the
    // decoder.
    if (epkiItem == nullptr || privKeyInfoBER == nullptr || privKeyInfoBERLen == 0 || password == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *epkiItem = nullptr;
    return KMCMS_Guarded([&] {
        PrivateKeyInfo key(ASN_SENSITIVE);
        // The bytes are decoded into a key object first, so what gets encrypted is a parsed
        // PrivateKeyInfo and not the caller's raw bytes.
        TRVASNUtility::setDEREncoding(r_buffer_t(privKeyInfoBER, privKeyInfoBERLen), key);
        EncryptedPrivateKeyInfo encrypted;
        KMCMS_GetEncryptedPrivateKeyInfo(key, TRVKRYUtility::getPasswordAsBuffer(password), encrypted);
        *epkiItem = KMCMS_GetEPKIItemFromAsnEPKI(encrypted, password);
        return 0;
    });
}
