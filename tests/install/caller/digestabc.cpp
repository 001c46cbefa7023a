// A program built against the installed toolkit: it loads the software
// provider through the core's plug-in registry, with no path or environment
// setting, and digests "abc" with SHA-1 (FIPS 180-2, appendix A.1).
#include "trvcmsglobal.h"
#include "trvexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvlibrarymanager.h"

#include <cstdio>
#include <memory>

int main()
{
    TRVCMSGlobal global;
    try {
        const TRVLibraryFunction provider = TRVLibraryManager::loadLibrary("krysoftware", "trvsoft.dll");
        if (provider == nullptr) {
            std::fprintf(stderr, "digestabc: the software provider did not load\n");
            return 1;
        }
        const auto* factory = static_cast<TRVKRYAlgorithmFactory*>(provider(nullptr));
        std::unique_ptr<TRVKRYDigestAlgorithm> sha1(factory->make_SHA1_DigestAlgorithm());
        const unsigned char abc[] = {'a', 'b', 'c'};
        const TRVBuffer digest = sha1->digestData(r_buffer_t(abc, sizeof abc));
        const unsigned char expected[] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                          0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
        if (digest.compare(sizeof expected, expected) != 0) {
            std::fprintf(stderr, "digestabc: SHA-1(\"abc\") is wrong\n");
            return 1;
        }
    } catch (const TRVException& e) {
        std::fprintf(stderr, "digestabc: %s %d\n", e.getInstanceName().c_str(), static_cast<int>(e.getError()));
        return 1;
    }
    std::puts("digestabc: SHA-1(\"abc\") = a9993e364706816aba3e25717850c26c9cd0d89d");
    return 0;
}
