// The plug-in as the core loads it: registration under "krysoftware" and
// the factory function's three answers.
#include "trvcmsglobal.h"
#include "trvkryalgorithmfactory.h"
#include "trvkryattachinfo.h"
#include "trvkryexception.h"
#include "trvlibrarymanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The core's process-wide objects (registry, default trace) for the whole
// test program.
static TRVCMSGlobal s_cmsGlobal;

namespace {

// Each test asks the library manager for the plug-in's factory function again and checks it for
// null before calling it.
TRVLibraryFunction provider()
{
    return TRVLibraryManager::loadLibrary("krysoftware", "trvsoft.dll");
}

TEST(SoftwarePlugin, NullGivesTheSharedDefaultFactory)
{
    const TRVLibraryFunction factory = provider();
    ASSERT_NE(factory, nullptr);
    void* first = factory(nullptr);
    ASSERT_NE(first, nullptr);
    // The same pointer twice means a shared object. The test doesn't own it, so it stays a plain
    // pointer, unlike the factories made from a descriptor.
    EXPECT_EQ(factory(nullptr), first);
    auto* defaultFactory = static_cast<TRVKRYAlgorithmFactory*>(first);
    // The factory has to answer to its own class name and to that of the interface through which
    // the core uses it.
    EXPECT_TRUE(defaultFactory->isKindOf("SoftwareKRYAlgorithmFactory"));
    EXPECT_TRUE(defaultFactory->isKindOf("TRVKRYAlgorithmFactory"));
    EXPECT_EQ(std::string(defaultFactory->getInstanceName().c_str()), "SoftwareKRYAlgorithmFactory");

    // The plug-in's own objects compute: MD5 of "abc" (RFC 1321).
    std::unique_ptr<TRVKRYDigestAlgorithm> md5(defaultFactory->make_MD5_DigestAlgorithm());
    ASSERT_TRUE(md5);
    const unsigned char abc[] = {'a', 'b', 'c'};
    const TRVBuffer digest = md5->digestData(r_buffer_t(abc, 3));
    const unsigned char expected[] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                      0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(digest.compare(sizeof expected, expected), 0);
}

TEST(SoftwarePlugin, SoftwareDescriptorGivesANewFactoryEachTime)
{
    const TRVLibraryFunction factory = provider();
    ASSERT_NE(factory, nullptr);
    TRVKRYAttachInfo::SOFTWARE software;
    // A factory made from a descriptor belongs to the caller, so each is held by a unique_ptr and
    // deleted when the test ends.
    std::unique_ptr<TRVKRYAlgorithmFactory> a(static_cast<TRVKRYAlgorithmFactory*>(factory(&software)));
    std::unique_ptr<TRVKRYAlgorithmFactory> b(static_cast<TRVKRYAlgorithmFactory*>(factory(&software)));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // A descriptor must not lead back to the shared default, which would then be deleted here
    // while still in use elsewhere.
    EXPECT_NE(a.get(), factory(nullptr));
    // The duplicate is a separate object with its own owner, and it must keep the concrete class
    // rather than just the interface.
    std::unique_ptr<TRVKRYAlgorithmFactory> copy(a->duplicate());
    EXPECT_TRUE(copy->isKindOf("SoftwareKRYAlgorithmFactory"));
}

TEST(SoftwarePlugin, OtherDescriptorsAreRefused)
{
    const TRVLibraryFunction factory = provider();
    ASSERT_NE(factory, nullptr);
    TRVKRYAttachInfo::PKCS11 token("libsofthsm2.so", 0, TRVBuffer());
    TRVKRYAttachInfo::CDSA_CSP csp {TRVBuffer(), TRVBuffer(), TRVBuffer()};
    TRVKRYAttachInfo::NQV_SOFTWARE_CSP nqv;
    // Held through their common base so that one loop can try each descriptor and name it in a
    // failure message.
    TRVKRYAttachInfo::OBJECT* const others[] = {&token, &csp, &nqv};
    for (TRVKRYAttachInfo::OBJECT* other : others) {
        const std::string name = other->getInstanceName().c_str();
        try {
            factory(other);
            // Reached only when the call returned instead of throwing. The loop then goes on, so
            // every descriptor gets its own verdict.
            ADD_FAILURE() << name << " was accepted";
        } catch (const TRVKRYException& e) {
            // Both the code and the text are pinned, so changing either one in the plug-in breaks
            // this test.
            EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT) << name;
            EXPECT_EQ(std::string(e.getMessage().c_str()), "args is invalid") << name;
        }
    }
}

} // namespace
