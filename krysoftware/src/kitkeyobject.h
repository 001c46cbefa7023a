// The kit's key object: symmetric key bytes or a libcrypto key, set once
// through a key information type and read back through others.
#ifndef KRYSOFTWARE_KITKEYOBJECT_H
#define KRYSOFTWARE_KITKEYOBJECT_H

#include "kit.h"
#include "kitmemory.h"
#include "secretbytes.h"

#include <openssl/evp.h>

#include <vector>

namespace kit {

class KeyObject : public Allocated {
public:
    KeyObject() = default;
    ~KeyObject();
    KeyObject(const KeyObject&) = delete;
    KeyObject& operator=(const KeyObject&) = delete;

    int set(KI type, const void* info);
    // Takes a reference on a generated key; the public object holds only
    // the public half's rights.
    int setGenerated(EVP_PKEY* key, bool isPrivate);
    int get(const void** info, KI type);

    bool isSet() const { return set_; }
    KI type() const { return type_; }
    const SecretBytes& bytes() const { return bytes_; }
    EVP_PKEY* pkey() const { return pkey_; }
    bool isPrivate() const { return private_; }
    bool isRSA() const;
    bool isDSA() const;

private:
    int setSymmetric(KI type, const void* info);
    int setEncoded(KI type, const Item* item);
    int getEncoded(KI type);
    int getComponents(KI type);
    int exportParams(const char* const* names, unsigned count);

    bool set_ = false;
    KI type_ = KI::Item;
    SecretBytes bytes_;
    EVP_PKEY* pkey_ = nullptr;
    bool private_ = false;
    // What the last get handed out; valid until the next get.
    Item item_ = {nullptr, 0};
    SecretBytes encoded_;
    std::vector<SecretBytes, Allocator<SecretBytes>> parts_;
    union {
        RSAPublicComponents rsaPublic;
        RSAPrivateComponents rsaPrivate;
        DSAPublicComponents dsaPublic;
        DSAPrivateComponents dsaPrivate;
    } components_ = {};
};

} // namespace kit

#endif
