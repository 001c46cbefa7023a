/*
 * Holds one key, either symmetric bytes or a libcrypto key, and converts it between key
 * information types. Setting routes by type to the symmetric or the encoded path, and type_ and
 * set_ are written once that path has succeeded, so a failed set can be tried again with no
 * partial key left behind. Reading goes the other way: get checks the asked type against the
 * stored one, then fills item_ or components_ with pointers into buffers the object owns. Those
 * buffers are replaced by later reads, so callers must use the result before asking again. The
 * free functions at the end add null checks around the object's methods.
 */
#include "kitkeyobject.h"

#include "deskey.h"
#include "kitcontext.h"
#include "kitkeyexport.h"
#include "kitkeyimport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <new>

namespace kit {

namespace {

bool isPublicBER(KI type)
{
    return type == KI::RSAPublicBER || type == KI::DSAPublicBER;
}

bool isPrivateBER(KI type)
{
    return type == KI::PKCS_RSAPrivateBER || type == KI::DSAPrivateBER;
}

// Every type not listed counts as not RSA, including the symmetric ones. Callers therefore check
// for a libcrypto key first, or have already narrowed the type to the BER forms.
bool isRSAType(KI type)
{
    return type == KI::RSAPublicBER || type == KI::PKCS_RSAPrivateBER || type == KI::RSAPublic ||
           type == KI::PKCS_RSAPrivate;
}

// The order in these four arrays is a contract with getComponents, which picks parts by index:
// reordering a name here would put a number in the wrong field without any error.
const char* const RSA_PUBLIC[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E};
const char* const RSA_PRIVATE[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                   OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                   OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
const char* const DSA_PUBLIC[] = {OSSL_PKEY_PARAM_PUB_KEY, OSSL_PKEY_PARAM_FFC_P,
                                  OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G};
const char* const DSA_PRIVATE[] = {OSSL_PKEY_PARAM_PRIV_KEY, OSSL_PKEY_PARAM_FFC_P,
                                   OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G};

Item itemOf(SecretBytes& bytes)
{
    return {bytes.data(), static_cast<unsigned>(bytes.size())};
}

} // namespace

// Drops the one reference this object owns, whether it came from an import or from setGenerated; a
// symmetric key leaves pkey_ null, which libcrypto's free ignores.
KeyObject::~KeyObject()
{
    EVP_PKEY_free(pkey_);
}

// The key's type was checked against its information type when it was
// set, so asking libcrypto again (a name lookup) is not needed.
bool KeyObject::isRSA() const
{
    return set_ && pkey_ != nullptr && isRSAType(type_);
}

bool KeyObject::isDSA() const
{
    return set_ && pkey_ != nullptr && !isRSAType(type_);
}

int KeyObject::set(KI type, const void* info)
{
    // A key is never replaced, so the pointers returned by bytes() and pkey() keep referring to
    // the same key for the object's lifetime.
    if (set_)
        return STATUS_KEY_ALREADY_SET;
    if (info == nullptr)
        return STATUS_KEY_INFO;
    // The type alone decides how info is read: the BER forms expect an Item, while setSymmetric
    // may expect raw DES bytes with no length, so a wrong type would misread the caller's memory.
    const int status = isPublicBER(type) || isPrivateBER(type)
                           ? setEncoded(type, static_cast<const Item*>(info))
                           : setSymmetric(type, info);
    if (status == STATUS_OK) {
        type_ = type;
        set_ = true;
    }
    return status;
}

int KeyObject::setSymmetric(KI type, const void* info)
{
    // Built in a local and swapped in at the end, so a weak or malformed key leaves bytes_ as it
    // was.
    SecretBytes key;
    if (type == KI::DES8 || type == KI::DES8Strong || type == KI::DES24Strong) {
        // The raw DES forms carry no length, so the caller must supply exactly one DES key, or
        // three in a row for DES24Strong.
        const unsigned len = type == KI::DES24Strong ? 3 * DESKey::LENGTH : DESKey::LENGTH;
        const auto* data = static_cast<const unsigned char*>(info);
        key.assign(data, data + len);
        // Each DES key in the buffer is treated on its own, so one weak key out of three refuses
        // the whole. Parity is set first, so the weak check sees the bytes as they will be stored.
        // Plain DES8 skips the check and accepts weak keys.
        for (unsigned at = 0; at < len; at += DESKey::LENGTH) {
            DESKey::setOddParity(key.data() + at);
            if (type != KI::DES8 && DESKey::isWeak(key.data() + at))
                return STATUS_WEAK_KEY;
        }
    } else if (type == KI::Item) {
        const auto* item = static_cast<const Item*>(info);
        if (item->data == nullptr || item->len == 0)
            return STATUS_KEY_INFO;
        key.assign(item->data, item->data + item->len);
    } else {
        return STATUS_WRONG_KEY_INFO;  // component forms are read only
    }
    bytes_.swap(key);
    return STATUS_OK;
}

int KeyObject::setEncoded(KI type, const Item* item)
{
    OSSL_LIB_CTX* libctx = KitContext::libctx();
    if (libctx == nullptr)
        return STATUS_ENGINE;
    if (item->data == nullptr || item->len == 0)
        return STATUS_KEY_INFO;
    const unsigned char* p = item->data;
    const bool rsa = isRSAType(type);
    // Tries the direct importers first. Null here is not yet an error: it also means the encoding
    // is valid but not the plain form, and the general readers below get their turn.
    EVP_PKEY* key = isPublicBER(type) ? (rsa ? importPlainRSAPublicKey : importPlainDSAPublicKey)(libctx, p, item->len)
                                      : (rsa ? importPlainRSAPrivateKey : importPlainDSAPrivateKey)(libctx, p, item->len);
    if (key != nullptr) {
        // The direct importers accept only input they consume entirely, so p is moved to the end
        // by hand to satisfy the length check below.
        p += item->len;
    } else if (isPublicBER(type)) {
        key = d2i_PUBKEY_ex(nullptr, &p, item->len, libctx, nullptr);
    } else {
        // The general readers advance p past what they parsed. The intermediate info is freed on
        // both outcomes, since the key made from it stands alone and a null info is ignored.
        PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, item->len);
        if (info != nullptr)
            key = EVP_PKCS82PKEY_ex(info, libctx, nullptr);
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    // Trailing bytes are refused: if 300 bytes are given and the reader stops after 294, p falls
    // short of the end and the key is freed. A sound DSA key under an RSA type is refused too,
    // which is what lets isRSA rely on type_ alone.
    const bool whole = p == item->data + item->len;
    const bool rightType = key != nullptr && EVP_PKEY_is_a(key, isRSAType(type) ? "RSA" : "DSA");
    if (!whole || !rightType) {
        EVP_PKEY_free(key);
        return STATUS_KEY_INFO;
    }
    pkey_ = key;
    private_ = isPrivateBER(type);
    return STATUS_OK;
}

int KeyObject::setGenerated(EVP_PKEY* key, bool isPrivate)
{
    if (set_)
        return STATUS_KEY_ALREADY_SET;
    // The caller keeps its own reference and must still free it; this one is released by the
    // destructor.
    if (!EVP_PKEY_up_ref(key))
        return STATUS_ENGINE;
    pkey_ = key;
    private_ = isPrivate;
    const bool rsa = EVP_PKEY_is_a(key, "RSA");
    // Records the BER type an import would have had, so isRSA, isDSA and get treat generated and
    // imported keys alike.
    type_ = isPrivate ? (rsa ? KI::PKCS_RSAPrivateBER : KI::DSAPrivateBER)
                      : (rsa ? KI::RSAPublicBER : KI::DSAPublicBER);
    set_ = true;
    return STATUS_OK;
}

int KeyObject::get(const void** info, KI type)
{
    if (!set_)
        return STATUS_KEY_NOT_SET;
    if (type == KI::DES8 || type == KI::DES24Strong) {
        const bool des8 = type_ == KI::DES8 || type_ == KI::DES8Strong;
        // A DES8 request accepts a key set as DES8 or DES8Strong. A key set through Item is
        // refused even if it has the right length, as its parity was never adjusted.
        if (type == KI::DES8 ? !des8 : type_ != KI::DES24Strong)
            return STATUS_WRONG_KEY_INFO;
        *info = bytes_.data();
        return STATUS_OK;
    }
    if (type == KI::Item) {
        // Any symmetric key can be read as an Item, DES keys included; they come back with the
        // parity bits set.
        if (pkey_ != nullptr)
            return STATUS_WRONG_KEY_INFO;
        item_ = {bytes_.data(), static_cast<unsigned>(bytes_.size())};
        *info = &item_;
        return STATUS_OK;
    }
    // The requested family must match the key. An unknown type passes as not RSA when the key is
    // DSA, and is then refused by the default case of getComponents.
    if (pkey_ == nullptr || (isRSAType(type) ? !isRSA() : !isDSA()))
        return STATUS_WRONG_KEY_INFO;
    if (isPublicBER(type) || isPrivateBER(type)) {
        *info = &item_;
        return getEncoded(type);
    }
    *info = &components_;
    return getComponents(type);
}

// The public half through libcrypto's encoder (nothing in it is secret),
// the private half from the key's numbers.
int KeyObject::getEncoded(KI type)
{
    SecretBytes out;
    if (isPublicBER(type)) {
        // The first call only measures. The second writes through p and advances it, which is why
        // p is a copy and not the buffer's own pointer.
        const int len = i2d_PUBKEY(pkey_, nullptr);
        if (len <= 0)
            return STATUS_ENGINE;
        out.resize(static_cast<unsigned>(len));
        unsigned char* p = out.data();
        if (i2d_PUBKEY(pkey_, &p) != len)
            return STATUS_ENGINE;
    } else if (!private_) {
        return STATUS_WRONG_KEY_INFO;
    } else if (!exportPrivateKeyInfo(pkey_, isRSA(), out)) {
        return STATUS_ENGINE;
    }
    // Swapped only after success, and item_ is taken from encoded_ afterwards so that it points at
    // the buffer the object keeps.
    encoded_.swap(out);
    item_ = itemOf(encoded_);
    return STATUS_OK;
}

// Reads count numbers from the key, one buffer each, in the order of names. count must not exceed
// the array's length. One missing number fails the whole call and leaves parts_ unchanged.
int KeyObject::exportParams(const char* const* names, unsigned count)
{
    std::vector<SecretBytes, Allocator<SecretBytes>> parts(count);
    for (unsigned i = 0; i < count; ++i)
        if (!keyNumber(pkey_, names[i], parts[i]))
            return STATUS_ENGINE;
    parts_.swap(parts);
    return STATUS_OK;
}

int KeyObject::getComponents(KI type)
{
    const bool privateForm = type == KI::PKCS_RSAPrivate || type == KI::DSAPrivate;
    // Checked before any number is read, so a public key yields a wrong type status and not an
    // engine error.
    if (privateForm && !private_)
        return STATUS_WRONG_KEY_INFO;
    int status = STATUS_OK;
    switch (type) {
    case KI::RSAPublic:
        if ((status = exportParams(RSA_PUBLIC, 2)) == STATUS_OK)
            components_.rsaPublic = {itemOf(parts_[0]), itemOf(parts_[1])};
        break;
    case KI::PKCS_RSAPrivate:
        if ((status = exportParams(RSA_PRIVATE, 8)) == STATUS_OK)
            components_.rsaPrivate = {itemOf(parts_[0]), itemOf(parts_[1]), itemOf(parts_[2]),
                                      {itemOf(parts_[3]), itemOf(parts_[4])},
                                      {itemOf(parts_[5]), itemOf(parts_[6])}, itemOf(parts_[7])};
        break;
    case KI::DSAPublic:
    case KI::DSAPrivate:
        // Both DSA arrays start with the key value, public or private, followed by p, q and g, so
        // one assignment serves both forms.
        if ((status = exportParams(privateForm ? DSA_PRIVATE : DSA_PUBLIC, 4)) == STATUS_OK)
            components_.dsaPublic = {itemOf(parts_[0]),
                                     {itemOf(parts_[1]), itemOf(parts_[2]), itemOf(parts_[3])}};
        break;
    default:
        status = STATUS_WRONG_KEY_INFO;
    }
    return status;
}

// The nothrow form matters: it reaches the kit's own allocator through Allocated and reports
// exhaustion as a null pointer, which becomes a status and not an exception.
int createKeyObject(KeyObject** object)
{
    if (object == nullptr)
        return STATUS_NULL_ARGUMENT;
    *object = new (std::nothrow) KeyObject();
    return *object != nullptr ? STATUS_OK : STATUS_ALLOC;
}

// Clears the caller's pointer, so a second call deletes null, which does nothing. Items obtained
// from get die with the object.
void destroyKeyObject(KeyObject** object)
{
    if (object != nullptr) {
        delete *object;
        *object = nullptr;
    }
}

int setKeyInfo(KeyObject* object, KI type, const void* info)
{
    return object != nullptr ? object->set(type, info) : STATUS_NULL_ARGUMENT;
}

int getKeyInfo(const void** info, KeyObject* object, KI type)
{
    if (info == nullptr || object == nullptr)
        return STATUS_NULL_ARGUMENT;
    return object->get(info, type);
}

int getRSAModulusLength(KeyObject* object, unsigned int* length)
{
    if (length == nullptr || object == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!object->isRSA())
        return STATUS_WRONG_KEY_INFO;
    // Bits are rounded up to whole bytes: 1024 gives 1031 / 8 = 128, while 1025 gives 1032 / 8 =
    // 129.
    const int bits = EVP_PKEY_get_bits(object->pkey());
    if (bits <= 0)
        return STATUS_ENGINE;
    *length = (static_cast<unsigned>(bits) + 7) / 8;
    return STATUS_OK;
}

} // namespace kit
