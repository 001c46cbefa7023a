// Key bytes as the software provider takes them from callers and key
// databases: DER SubjectPublicKeyInfo and PrivateKeyInfo set into kit key
// objects for RSA and DSA, and whatever is accepted read back in every form.
#include "bsafeutility.h"
#include "trvkryexception.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kit::KI encodings[] = {kit::KI::RSAPublicBER, kit::KI::PKCS_RSAPrivateBER, kit::KI::DSAPublicBER,
                                 kit::KI::DSAPrivateBER};
    const kit::KI readings[] = {kit::KI::RSAPublicBER, kit::KI::RSAPublic,    kit::KI::PKCS_RSAPrivateBER,
                                kit::KI::PKCS_RSAPrivate, kit::KI::DSAPublicBER, kit::KI::DSAPublic,
                                kit::KI::DSAPrivateBER,   kit::KI::DSAPrivate,   kit::KI::Item};
    const kit::Item item = {const_cast<unsigned char*>(data), static_cast<unsigned>(size)};
    for (kit::KI encoding : encodings) {
        try {
            const BSAFEUtility::Key key(encoding, &item);
            for (kit::KI reading : readings) {
                const void* info = nullptr;
                try {
                    BSAFEUtility::getKeyInfo(&info, key.obj(), reading);
                } catch (const TRVKRYException&) {
                }
            }
        } catch (const TRVKRYException&) {
        }
    }
    return 0;
}
