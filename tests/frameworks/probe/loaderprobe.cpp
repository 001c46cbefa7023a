// Runs one framework loader and prints what it raised, for tests that
// place the core library in a directory of their own (LD_LIBRARY_PATH) so
// that they decide which plug-in libraries lie beside it.
//   frameworkloaderprobe db|dir|val|token
// prints "core <directory of the core library>" and then "<code> <message>"
// of the exception raised, or "made" when the loader returned an object.
#include "trvdbmanager.h"
#include "trvdirmanager.h"
#include "trvexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvpkcs11manager.h"
#include "trvvalidator.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A factory of its own, so the probe needs no crypto plug-in.
class EmptyFactory : public TRVKRYAlgorithmFactory {
public:
    TRVKRYAlgorithmFactory* duplicate() const override { return new EmptyFactory; }
};

void* load(const std::string& which, const EmptyFactory& factory)
{
    const unsigned char none = 0;
    const r_buffer_t empty(&none, 0);
    if (which == "db")
        return TRVDBManager::connectDB(TRVDBConnectInfo::FILE("probe", empty, TRVDBConnectInfo::CONNECTTYPE_OPEN,
                                                              TRVDBConnectInfo::ACCESSMODE_READONLY, &factory,
                                                              ".kdb", ".rdb", ".crl"));
    if (which == "dir")
        return TRVDIRManager::connectDIR(TRVDIRConnectInfo::LDAP("localhost", 389, "", empty,
                                                                 TRVDIRConnectInfo::LDAPVERSION_3,
                                                                 TRVDIRConnectInfo::ERRORLEVEL_STRICT));
    if (which == "token")
        return TRVPKCS11Manager::connectPKCS11("libvendor.so");
    return TRVValidator::create(TRVVALMethod::X509(nullptr, nullptr, nullptr, &factory));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&TRVDBManager::connectDB), &info) == 0 || info.dli_fname == nullptr)
        return 3;
    std::string core = info.dli_fname;
    std::printf("core %s\n", core.substr(0, core.rfind('/')).c_str());
    EmptyFactory factory;
    try {
        if (load(argv[1], factory) != nullptr)
            std::printf("made\n");
    } catch (const TRVException& e) {
        std::printf("%d %s\n", e.getError(), e.getMessage().c_str());
    }
    return 0;
}
