// The kit's algorithm object: the algorithm it is set to, that algorithm's
// information, and the operation in progress.
#ifndef KRYSOFTWARE_KITALGORITHMOBJECT_H
#define KRYSOFTWARE_KITALGORITHMOBJECT_H

#include "kit.h"
#include "kitmemory.h"
#include "secretbytes.h"

#include <openssl/evp.h>

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace kit {

// An operation in progress; each family of kit calls defines its own.
class Operation : public Allocated {
public:
    virtual ~Operation() = default;
};

class AlgorithmObject : public Allocated {
public:
    AlgorithmObject() = default;
    ~AlgorithmObject();
    AlgorithmObject(const AlgorithmObject&) = delete;
    AlgorithmObject& operator=(const AlgorithmObject&) = delete;

    int set(AI type, const void* info);
    // Sets the object to DSA key generation over the given parameters (taken over).
    int setDSAKeyGen(EVP_PKEY* parameters);
    int get(const void** info, AI type) const;

    bool isSet() const { return set_; }
    AI type() const { return type_; }
    const unsigned char* iv() const { return iv_; }
    unsigned effectiveKeyBits() const { return rc2_.effectiveKeyBits; }
    const RSAKeyGenParams& rsaKeyGen() const { return rsaKeyGen_; }
    unsigned primeBits() const { return dsaParamGen_.primeBits; }
    EVP_PKEY* dsaParameters() const { return dsaParameters_; }

    // The running operation, if it is of type T.  Operation classes are
    // final, so comparing the exact type is enough (and far cheaper than a
    // dynamic_cast on every kit call).
    template <class T>
    T* operation() const
    {
        static_assert(std::is_final<T>::value, "operation classes are final");
        Operation* op = operation_.get();
        return op != nullptr && typeid(*op) == typeid(T) ? static_cast<T*>(op) : nullptr;
    }
    void start(std::unique_ptr<Operation> op) { operation_ = std::move(op); }
    void stop() { operation_.reset(); }

private:
    bool set_ = false;
    AI type_ = AI::MD5;
    unsigned char iv_[8] = {};
    RC2CBCParams rc2_ = {0, iv_};
    RSAKeyGenParams rsaKeyGen_ = {0, {nullptr, 0}};
    SecretBytes exponent_;
    DSAParamGenParams dsaParamGen_ = {0};
    EVP_PKEY* dsaParameters_ = nullptr;
    std::unique_ptr<Operation> operation_;
};

// True when the chooser offers the method.
bool offers(Chooser chooser, Method method);

// True for a random object that has been set and initialised.
bool isRandomReady(AlgorithmObject* random);

} // namespace kit

#endif
