// The composite over the real software plug-in: the implicit attach, the
// shared default factory, loader failures and the handler tables.
#include "sha1abc.h"
#include "tokenfakes.h"
#include "trvkrycompositealgorithmfactory.h"
#include "trvkrycompositealgorithmfactoryattributes.h"
#include "trvkryexception.h"
#include "trvlibrarymanager.h"
#include "trvtestplugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs the composite with the software provider, from a first request on an empty composite to
// copying one that has a preference. A request on a composite with no provider attaches the
// software plug-in and records it as the last handler for that method; preferences are kept per
// method too and accept only providers the composite itself attached. Pointers from attachImpl,
// getDefaultImpl and the handler getters are borrowed, whereas the made algorithms and duplicates
// belong to the caller.
typedef TRVKRYCompositeAlgorithmFactory Composite;

// Gives the registry's own entry, not a copy, or null when the key is not registered.
const LibraryInfo* entryOf(const char* key)
{
    for (const LibraryInfo& info : *gLibInfoVectorPtr)
        if (info.key.compare(key) == 0)
            return &info;
    return nullptr;
}

TEST(CompositeSoftware, FirstRequestAttachesTheSoftwarePlugin)
{
    Composite composite;
    EXPECT_EQ(composite.getLastImplHandler(Composite::METHOD_SHA1_DIGEST), nullptr);
    EXPECT_TRUE(digestsAbc(composite.make_SHA1_DigestAlgorithm()));

    const LibraryInfo* entry = entryOf("krysoftware");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->handle, nullptr);  // loaded by the registry, under its key

    // Recorded by the request above; the digest it made is already deleted, but the provider stays
    // with the composite.
    const TRVKRYAlgorithmFactory* handler = composite.getLastImplHandler(Composite::METHOD_SHA1_DIGEST);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->isKindOf("SoftwareKRYAlgorithmFactory"));
    EXPECT_NE(handler, Composite::getDefaultImpl());  // its own, not the shared one

    // The provider stays attached: the next request needs no second one.
    std::unique_ptr<TRVKRYDigestAlgorithm> md5(composite.make_MD5_DigestAlgorithm());
    ASSERT_TRUE(md5);
    // The record is kept per method, so MD5 has an entry of its own that names the same provider.
    EXPECT_EQ(composite.getLastImplHandler(Composite::METHOD_MD5_DIGEST), handler);
}

TEST(CompositeSoftware, DefaultImplIsTheSharedFactoryNobodyDeletes)
{
    TRVKRYAlgorithmFactory* shared = Composite::getDefaultImpl();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Composite::getDefaultImpl(), shared);
    EXPECT_FALSE(shared->isKindOf(Composite::getClassName()));
    {
        // The inner scope ends the composite and its copy before the shared factory is used again
        // below.
        Composite composite;
        const TRVKRYAlgorithmFactory* own = composite.attachImpl(TRVKRYAttachInfo::SOFTWARE());
        EXPECT_NE(own, shared);
        // Not attached here, so it cannot be preferred.
        composite.setImplHandler(Composite::METHOD_SHA1_DIGEST, shared);
        EXPECT_EQ(composite.getImplHandler(Composite::METHOD_SHA1_DIGEST), nullptr);
        std::unique_ptr<TRVKRYAlgorithmFactory> copy(composite.duplicate());
        EXPECT_TRUE(digestsAbc(copy->make_SHA1_DigestAlgorithm()));
    }
    // The composites are gone and the shared factory still works (the
    // sanitizer build would report a free of it here or at unload).
    EXPECT_TRUE(digestsAbc(shared->make_SHA1_DigestAlgorithm()));
}

TEST(CompositeSoftware, LoaderFailures)
{
    struct Case {
        const char* key;
        const char* library;
        bool answerNull;
        int code;
    };
    const Case cases[] = {
        {"trvtestabsent", "trvtestabsent.dll", false, TRV_ERR_LOAD_LIBRARY_FAILED},
        {"trvtestnone", "trvtestnone.dll", false, TRVKRY_ERR_INVALID_IMPL_LIBRARY},   // registers nothing
        {"trvtestother", "trvtestother.dll", true, TRVKRY_ERR_INVALID_IMPL_LIBRARY},  // answers null
    };
    for (const Case& c : cases) {
        if (c.answerNull) {
            // The plug-in has to be loaded before its probe can be found and told to answer null.
            ASSERT_NE(TRVLibraryManager::loadLibrary(c.key, c.library), nullptr);
            trvtestLoadedProbe("libtrvtestother.so")->answer = [](void*) -> void* { return nullptr; };
        }
        try {
            TRVKRYCompositeAlgorithmFactoryAttributes::getAlgorithmFactory(c.key, c.library, nullptr);
            ADD_FAILURE() << c.library << " gave a factory";
        } catch (const TRVException& e) {
            EXPECT_EQ(e.getError(), c.code) << c.library;
            // A failed load is checked by its code alone; a library that loads but gives no
            // factory must raise a TRVKRYException with an empty message.
            if (c.code == TRVKRY_ERR_INVALID_IMPL_LIBRARY) {
                EXPECT_TRUE(e.isKindOf("TRVKRYException")) << c.library;
                EXPECT_EQ(e.getMessage().length(), 0u) << c.library;
            }
        }
        // The answer belongs to the loaded plug-in and not to this test, so it is put back.
        if (c.answerNull)
            trvtestLoadedProbe("libtrvtestother.so")->answer = nullptr;
    }
}

TEST(CompositeSoftware, PreferencesAcceptOnlyMethodIdsAndOwnProviders)
{
    Composite composite;
    Composite other;
    const TRVKRYAlgorithmFactory* own = composite.attachImpl(TRVKRYAttachInfo::SOFTWARE());
    const TRVKRYAlgorithmFactory* foreign = other.attachImpl(TRVKRYAttachInfo::SOFTWARE());
    // The valid IDs run from 1 to 42, so these two lie just outside either end. They are tried
    // with a provider the composite does own, which leaves the ID as the only ground for refusal.
    const auto id0 = static_cast<Composite::AlgorithmFactoryMethodID>(0);
    const auto id43 = static_cast<Composite::AlgorithmFactoryMethodID>(43);

    composite.setImplHandler(id0, own);
    composite.setImplHandler(id43, own);
    EXPECT_EQ(composite.getImplHandler(id0), nullptr);
    EXPECT_EQ(composite.getImplHandler(id43), nullptr);
    EXPECT_EQ(composite.getLastImplHandler(id0), nullptr);

    composite.setImplHandler(Composite::METHOD_BASE64_DECODE, own);
    EXPECT_EQ(composite.getImplHandler(Composite::METHOD_BASE64_DECODE), own);
    composite.setImplHandler(Composite::METHOD_BASE64_DECODE, foreign);  // ignored
    EXPECT_EQ(composite.getImplHandler(Composite::METHOD_BASE64_DECODE), own);
    composite.setImplHandler(Composite::METHOD_BASE64_DECODE, nullptr);  // lifts it
    EXPECT_EQ(composite.getImplHandler(Composite::METHOD_BASE64_DECODE), nullptr);
    // Covers the whole range, so a write by one of the refused IDs into a neighbouring slot would
    // also show.
    for (unsigned int id = 1; id <= 42; ++id)
        EXPECT_EQ(composite.getImplHandler(static_cast<Composite::AlgorithmFactoryMethodID>(id)), nullptr) << id;
}

TEST(CompositeSoftware, CopyHasItsOwnProvidersAndNoLastHandlers)
{
    tokenfake::install();
    Composite composite;
    const TRVKRYAlgorithmFactory* soft = composite.attachImpl(TRVKRYAttachInfo::SOFTWARE());
    const TRVKRYAlgorithmFactory* token = composite.attachImpl(TRVKRYAttachInfo::PKCS11("answer:B", 0, TRVBuffer()));
    // Pins the second provider, so the copy has to carry over the preference and not just answer
    // with the first.
    composite.setImplHandler(Composite::METHOD_SHA1_DIGEST, token);
    // Makes the source record a last handler for SHA-1, without which the check for an empty
    // record in the copy would prove nothing.
    std::unique_ptr<TRVKRYDigestAlgorithm> first(composite.make_SHA1_DigestAlgorithm());

    std::unique_ptr<TRVKRYAlgorithmFactory> duplicate(composite.duplicate());
    ASSERT_TRUE(duplicate->isKindOf(Composite::getClassName()));
    auto& copy = static_cast<Composite&>(*duplicate);
    for (unsigned int id = 1; id <= 42; ++id)
        EXPECT_EQ(copy.getLastImplHandler(static_cast<Composite::AlgorithmFactoryMethodID>(id)), nullptr) << id;

    // The preference is translated to the copy's own duplicate of the token provider: it is set,
    // yet equals neither of the source's pointers.
    const TRVKRYAlgorithmFactory* pinned = copy.getImplHandler(Composite::METHOD_SHA1_DIGEST);
    ASSERT_NE(pinned, nullptr);
    EXPECT_NE(pinned, token);
    EXPECT_NE(pinned, soft);
    std::unique_ptr<TRVKRYDigestAlgorithm> digest(copy.make_SHA1_DigestAlgorithm());
    ASSERT_TRUE(digest);
    EXPECT_EQ(tokenfake::tagOf(*digest), "B'");  // the second provider's duplicate
    EXPECT_EQ(copy.getLastImplHandler(Composite::METHOD_SHA1_DIGEST), pinned);

    // Unpinned, the copy's software duplicate answers first, as in the source.
    std::unique_ptr<TRVKRYDigestAlgorithm> md5(copy.make_MD5_DigestAlgorithm());
    ASSERT_TRUE(md5);
    const TRVKRYAlgorithmFactory* softCopy = copy.getLastImplHandler(Composite::METHOD_MD5_DIGEST);
    ASSERT_NE(softCopy, nullptr);
    EXPECT_NE(softCopy, soft);
    EXPECT_TRUE(softCopy->isKindOf("SoftwareKRYAlgorithmFactory"));
}

TEST(CompositeSoftware, ClassIdentity)
{
    Composite composite;
    // isKindOf holds for the class and its base but not for the software provider's class, and the
    // static and the instance name agree.
    EXPECT_TRUE(composite.isKindOf("TRVKRYCompositeAlgorithmFactory"));
    EXPECT_TRUE(composite.isKindOf("TRVKRYAlgorithmFactory"));
    EXPECT_FALSE(composite.isKindOf("SoftwareKRYAlgorithmFactory"));
    EXPECT_EQ(std::string(composite.getInstanceName().c_str()), "TRVKRYCompositeAlgorithmFactory");
    EXPECT_EQ(std::string(Composite::getClassName().c_str()), "TRVKRYCompositeAlgorithmFactory");
}

} // namespace
