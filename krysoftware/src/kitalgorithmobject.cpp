/*
 * Records one algorithm setting per object and hands its information back. The set functions
 * succeed once, and only then mark the object as set; get answers from the object's own fields.
 * The free functions below add null checks, creation and destruction around these methods.
 */
#include "kitalgorithmobject.h"

#include <cstring>
#include <new>

namespace kit {

namespace {

bool needsNoInfo(AI type)
{
    switch (type) {
    case AI::MD2: case AI::MD5: case AI::SHA1:
    case AI::MD2WithRSAEncryption: case AI::MD5WithRSAEncryption:
    case AI::SHA1WithRSAEncryption: case AI::DSAWithSHA1:
    case AI::PKCS_RSAPublic: case AI::PKCS_RSAPrivate:
    case AI::RC4: case AI::RFC1113Recode: case AI::MD5Random:
        return true;
    default:
        return false;
    }
}

bool isIV8(AI type)
{
    return type == AI::DES_CBC_IV8 || type == AI::DES_CBCPadIV8 || type == AI::DES_EDE3_CBC_IV8 ||
           type == AI::DES_EDE3_CBCPadIV8;
}

} // namespace

AlgorithmObject::~AlgorithmObject()
{
    // Ends the operation before the parameters are freed; left to the member's own destruction, it
    // would go after them.
    operation_.reset();
    EVP_PKEY_free(dsaParameters_);
}

// Each check comes before the fields it guards are written, and type_ and set_ change last, so a
// refused call leaves an unset object free to be set again. DSAKeyGen is refused here because it
// needs parameters that only setDSAKeyGen takes.
int AlgorithmObject::set(AI type, const void* info)
{
    if (set_)
        return STATUS_ALGORITHM_ALREADY_SET;
    if (type == AI::DSAKeyGen)
        return STATUS_WRONG_ALGORITHM_INFO;
    if (!needsNoInfo(type) && info == nullptr)
        return STATUS_ALGORITHM_INFO;
    if (isIV8(type)) {
        std::memcpy(iv_, info, sizeof iv_);
    } else if (type == AI::RC2_CBC || type == AI::RC2_CBCPad) {
        const auto* p = static_cast<const RC2CBCParams*>(info);
        // Accepts 1 to 1024 effective bits; 1024 bits are 128 bytes, the longest RC2 key.
        if (p->iv == nullptr || p->effectiveKeyBits == 0 || p->effectiveKeyBits > 1024)
            return STATUS_ALGORITHM_INFO;
        // rc2_.iv already points at iv_, so copying the bytes is enough.
        std::memcpy(iv_, p->iv, sizeof iv_);
        rc2_.effectiveKeyBits = p->effectiveKeyBits;
    } else if (type == AI::RSAKeyGen) {
        const auto* p = static_cast<const RSAKeyGenParams*>(info);
        if (p->publicExponent.data == nullptr || p->publicExponent.len == 0)
            return STATUS_ALGORITHM_INFO;
        exponent_.assign(p->publicExponent.data, p->publicExponent.data + p->publicExponent.len);
        // The pointer is taken after assign, which may move the buffer.
        rsaKeyGen_ = {p->modulusBits, {exponent_.data(), p->publicExponent.len}};
    } else if (type == AI::DSAParamGen) {
        dsaParamGen_ = *static_cast<const DSAParamGenParams*>(info);
    }
    type_ = type;
    set_ = true;
    return STATUS_OK;
}

int AlgorithmObject::setDSAKeyGen(EVP_PKEY* parameters)
{
    if (set_) {
        // Ownership passes even on failure, so the caller must not free the parameters after
        // either result.
        EVP_PKEY_free(parameters);
        return STATUS_ALGORITHM_ALREADY_SET;
    }
    dsaParameters_ = parameters;
    type_ = AI::DSAKeyGen;
    set_ = true;
    return STATUS_OK;
}

// The pointer handed out refers to the object's own storage and must not outlive it. Algorithms
// with no stored information, DSAKeyGen among them, give null with STATUS_OK.
int AlgorithmObject::get(const void** info, AI type) const
{
    if (!set_)
        return STATUS_ALGORITHM_NOT_SET;
    // Related types do not stand in for each other: DES_CBC_IV8 is refused when DES_CBCPadIV8 was
    // set, though both keep only an IV.
    if (type != type_)
        return STATUS_WRONG_ALGORITHM_INFO;
    if (isIV8(type))
        *info = iv_;
    else if (type == AI::RC2_CBC || type == AI::RC2_CBCPad)
        *info = &rc2_;
    else if (type == AI::RSAKeyGen)
        *info = &rsaKeyGen_;
    else if (type == AI::DSAParamGen)
        *info = &dsaParamGen_;
    else
        *info = nullptr;
    return STATUS_OK;
}

bool offers(Chooser chooser, Method method)
{
    // The list must end with Method::END; a null chooser offers nothing.
    for (; chooser != nullptr && *chooser != Method::END; ++chooser)
        if (*chooser == method)
            return true;
    return false;
}

int createAlgorithmObject(AlgorithmObject** object)
{
    if (object == nullptr)
        return STATUS_NULL_ARGUMENT;
    *object = new (std::nothrow) AlgorithmObject();
    return *object != nullptr ? STATUS_OK : STATUS_ALLOC;
}

void destroyAlgorithmObject(AlgorithmObject** object)
{
    if (object != nullptr) {
        delete *object;
        *object = nullptr;
    }
}

int setAlgorithmInfo(AlgorithmObject* object, AI type, const void* info)
{
    return object != nullptr ? object->set(type, info) : STATUS_NULL_ARGUMENT;
}

int getAlgorithmInfo(const void** info, AlgorithmObject* object, AI type)
{
    if (info == nullptr || object == nullptr)
        return STATUS_NULL_ARGUMENT;
    return object->get(info, type);
}

} // namespace kit
