// Lookups by label keep the items they build; a change of the record
// through the same handle or through a second one must show at the next
// lookup exactly as a newly opened handle shows it.
#include "keydbcase.h"
#include "keyitemtext.h"
#include "trvkmkeyitemcache.h"
#include "trvkmkeyitemcopy.h"
#include "trvkmpackedkeyitem.h"
#include "trvkmrecords.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

using namespace keydbcase;
using keyitemtext::lookup;
using keyitemtext::shown;

namespace {

class KeyItemCache : public KeyDbCase {
protected:
    // A database of one key, opened, and the key's item as a lookup hands
    // it out.
    void openWithOneKey(TRVKM_DB_HANDLE& handle, TRVKM_KeyItem*& item)
    {
        make({nullptr});
        ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
        ASSERT_EQ(TRVKM_GetKeyItemByLabel(handle, "key 0", &item), 0);
    }
};

// What is done through the writing handle before the first lookup, and
// the change after it (given the file, it may change the password).
struct Change {
    const char* what;
    std::function<int(TRVKM_DB_HANDLE)> before;
    std::function<int(TRVKM_DB_HANDLE, const std::string&, std::string&)> run;
};

int nothing(TRVKM_DB_HANDLE)
{
    return 0;
}

int key0Default(TRVKM_DB_HANDLE h)
{
    return TRVKM_SetDefaultKeyByLabel(h, "key 0");
}

const Change kChanges[] = {
    {"trusted", nothing, [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return TRVKM_SetTrustStatus(h, "key 0", 1); }},
    {"made default", nothing, [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return key0Default(h); }},
    {"default moved away", key0Default,
     [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return TRVKM_SetDefaultKeyByLabel(h, "key 1"); }},
    {"deleted", nothing, [](TRVKM_DB_HANDLE h, const std::string&, std::string&) { return TRVKM_DeleteKey(h, "key 0"); }},
    {"password changed (keys wrapped anew)", nothing,
     [](TRVKM_DB_HANDLE, const std::string& file, std::string& password) {
         password = kNew;
         return TRVKM_ChangeKeyDbPwd(file.c_str(), oldPassword().c_str(), kNew, 0);
     }},
};

TEST_F(KeyItemCache, ChangeShowsAtTheNextLookup)
{
    for (const Change& change : kChanges) {
        for (bool secondHandle : {false, true}) {
            SCOPED_TRACE(std::string(change.what) + (secondHandle ? ", through a second handle" : ""));
            TRVKM_RemoveKeyDb(name.c_str());
            std::string password = oldPassword();
            make({nullptr, nullptr});
            TRVKM_DB_HANDLE reader = 0, writer = 0;
            ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &reader), 0);
            if (secondHandle) {
                ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &writer), 0);
            } else {
                writer = reader;
            }
            ASSERT_EQ(change.before(writer), 0);
            const std::string before = lookup(reader, "key 0");
            ASSERT_EQ(before.substr(0, 2), "0|");
            EXPECT_EQ(lookup(reader, "key 0"), before);  // the kept item, as built
            ASSERT_EQ(change.run(writer, name, password), 0);
            const std::string after = lookup(reader, "key 0");
            TRVKM_DB_HANDLE fresh = 0;
            ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), password.c_str(), &fresh), 0);
            EXPECT_EQ(after, lookup(fresh, "key 0"));
            EXPECT_NE(after, before);
            EXPECT_EQ(TRVKM_CloseKeyDb(fresh), 0);
            if (secondHandle) {
                EXPECT_EQ(TRVKM_CloseKeyDb(writer), 0);
            }
            EXPECT_EQ(TRVKM_CloseKeyDb(reader), 0);
        }
    }
}

// The kept copy lies in one block and, where an item holds more than the
// block was sized for (here a list of ten certificates, each with its
// extensions), in further ones: either way the item handed out from it is
// the item kept, field by field.
TEST_F(KeyItemCache, PackedCopyIsTheItem)
{
    TRVKM_DB_HANDLE handle = 0;
    TRVKM_KeyItem* item = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithOneKey(handle, item));
    ASSERT_NE(item->certItemList, nullptr);
    ASSERT_NE(item->certItemList->certItem->extensions, nullptr);
    ASSERT_NE(item->epkiItem, nullptr);
    std::vector<TRVKM_CertItemList> more(9, TRVKM_CertItemList {item->certItemList->certItem, nullptr});
    for (size_t i = 0; i + 1 < more.size(); ++i)
        more[i].next = &more[i + 1];
    TRVKM_CertItemList* const own = item->certItemList->next;
    for (TRVKM_CertItemList* list : {own, &more[0]}) {
        item->certItemList->next = list;
        const KMCMSPackedKeyItem kept(*item);
        EXPECT_EQ(shown(kept.item()), shown(*item));
        TRVKM_KeyItem* handedOut = KMCMS_CopyKeyItem(&kept.item());
        EXPECT_EQ(shown(*handedOut), shown(*item));
        TRVKM_FreeKeyItem(handedOut);
    }
    item->certItemList->next = own;
    TRVKM_FreeKeyItem(item);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

// Items kept one after another lie in one arena of many blocks: each is
// found whole under its own label until the count changes, which drops
// them all, and the cache keeps anew after that.
TEST_F(KeyItemCache, ItemsKeptTogetherAreFoundUntilTheCountChanges)
{
    TRVKM_DB_HANDLE handle = 0;
    TRVKM_KeyItem* item = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithOneKey(handle, item));
    const std::string expected = shown(*item);
    const int kCount = 300;
    KMCMSKeyItemCache cache;
    for (uint64_t changes : {uint64_t(1), uint64_t(2)}) {
        // The caller's label changes after each keep: the cache keeps its own.
        char label[32];
        for (int i = 0; i < kCount; ++i) {
            std::snprintf(label, sizeof label, "label %d", i);
            cache.keep(label, changes, *item);
        }
        std::memset(label, 'x', sizeof label - 1);
        cache.keep("label 0", changes, *item);  // kept already: nothing new
        for (int i = kCount - 1; i >= 0; --i) {
            TRVKM_KeyItem* found = cache.find(("label " + std::to_string(i)).c_str(), changes);
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(shown(*found), expected);
            TRVKM_FreeKeyItem(found);
        }
        EXPECT_EQ(cache.find("label", changes), nullptr);
    }
    EXPECT_EQ(cache.find("label 0", 3), nullptr);
    EXPECT_EQ(cache.find("label 0", 2), nullptr);
    TRVKM_FreeKeyItem(item);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

}  // namespace
