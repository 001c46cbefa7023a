/*
 * Copies text into memory the caller frees, and answers a label question from the keys found on a
 * connection's tokens, where the connection stays the owner of the certificate array it hands out.
 */
#include "sslcmslabel.h"

#include "sslcmscertinfo.h"
#include "ssltokenkeys.h"
#include "trvbase.h"
#include "trvbuffer.h"
#include "trvkeycertitem.h"

#include <new>

char* ssl_copyText(const char* text)
{
    char* copy = trv_strdup(text != nullptr ? text : "", nullptr);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

bool ssl_tokenCertByLabel(trv_secure_soc_handle connection, const char* label, trv_cert_data_element** elements,
                          unsigned* count)
{
    // Each call ends the life of the array handed out before, even when it then returns false;
    // elements and count are written only on success.
    cms_freeNewCertData(connection->ownCertData, static_cast<unsigned>(connection->ownCertDataCount));
    connection->ownCertData = nullptr;
    connection->ownCertDataCount = 0;
    if (connection->tokenKeys == nullptr)
        return false;
    const SSLTokenKeys::Found found = connection->tokenKeys->find(label);
    if (found.item == nullptr)
        return false;
    const TRVBuffer der = found.item->getCertificateDER();
    trv_cert_data_element* built = nullptr;
    unsigned n = 0;
    if (cms_getNewCertData(der.getValue(), der.getLength(), &built, &n) != 0)
        return false;
    connection->ownCertData = built;
    connection->ownCertDataCount = static_cast<int32_t>(n);
    *elements = built;
    *count = n;
    return true;
}
