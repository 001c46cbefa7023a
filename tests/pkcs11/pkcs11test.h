// What the provider's tests share: the outcome of a call that may raise,
// a manager of a library, PINs, and the token's slot.
#ifndef PKCS11TEST_H
#define PKCS11TEST_H

#include "pkcs11manager.h"
#include "slotmanager.h"
#include "trvexception.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pkcs11test {

struct Raised {
    int code = 0;           // 0 when nothing was raised
    std::string message;
};

inline Raised raisedBy(const std::function<void()>& call)
{
    Raised r;
    try {
        call();
    } catch (const TRVException& e) {
        r.code = e.getError();
        r.message = e.getMessage().c_str();
    }
    return r;
}

inline std::unique_ptr<PKCS11Manager> connect(const std::string& library)
{
    TRVPKCS11ConnectInfo info;
    info.setDLLName(library.c_str());
    return std::unique_ptr<PKCS11Manager>(new PKCS11Manager(info));
}

inline TRVBuffer pin(const std::string& text)
{
    TRVBuffer value(static_cast<unsigned int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()));
    value.setSensitiveData();
    return value;
}

// The first slot of the library's list, where SoftHSM2 puts the token.
inline std::unique_ptr<SlotManager> tokenSlot(PKCS11Manager& manager, unsigned int sessionType = 0)
{
    std::vector<unsigned long> slots;
    manager.getSlotList(slots);
    return std::unique_ptr<SlotManager>(static_cast<SlotManager*>(manager.getSlotManager(slots.at(0), sessionType)));
}

}  // namespace pkcs11test

#endif
