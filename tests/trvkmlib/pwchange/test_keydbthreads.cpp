// Many threads on one key database while its password changes and its
// default key moves: every call answers what a single thread could get at
// some point of the same run, and afterwards every key unwraps under the
// password the database ended with.  scripts/tsan.sh runs these under
// ThreadSanitizer.
#include "keydbcase.h"
#include "trvkmrecords.h"
#include "trvkmvalidate.h"
#include "trvasnutility.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace keydbcase;

namespace {

const char* const kPasswords[2] = {nullptr, "the other password"};

class KeyDbThreads : public KeyDbCase {
protected:
    std::string password(int which) const { return which == 0 ? oldPassword() : kPasswords[1]; }

    // Changes back and forth, publishing the password after each change.
    void changeAway(int times, std::atomic<int>& current, std::vector<int>& codes)
    {
        for (int i = 0; i < times; ++i) {
            const int from = current.load();
            codes.push_back(TRVKM_ChangeKeyDbPwd(name.c_str(), password(from).c_str(), password(1 - from).c_str(), 0));
            current.store(1 - from);
        }
    }

    // A self-signed certificate on the handle: the library makes its key.
    int selfSigned(TRVKM_DB_HANDLE handle, const std::string& label, TRVKM_BOOL setAsDefault)
    {
        TRVKM_DNItem subject {};
        std::string commonName = "thread " + label;
        char country[] = "US";
        subject.commonName = &commonName[0];
        subject.countryName = country;
        return TRVKM_CreateSelfSignedCert(handle, label.c_str(), setAsDefault, 2, 512, &subject, 30, nullptr, 0);
    }

    // The labels of the keys that are marked default.
    std::set<std::string> defaults(TRVKM_DB_HANDLE handle)
    {
        std::set<std::string> labels;
        KMCMSDBEntryHold hold(handle);
        TRVDBManager& manager = *hold.manager();
        std::unique_ptr<TRVDBIterator> iterator(manager.getKeyIterator());
        while (std::unique_ptr<TRVASNKeyRecord> record {manager.getKeyNextRecord(*iterator)}) {
            if (KMCMS_GetIsDefault(*record)) {
                char* text = KMCMS_GetStringFromTRVASNLabelString(record->label);
                labels.insert(text);
                trv_free(text, nullptr);
            }
        }
        return labels;
    }
};

// One thread changes the password 20 times while seven open the database
// and find a key by its label: an open with a password just replaced is
// refused as it would be alone (the other password then mostly opens it),
// no open answers anything else, and
// every lookup on an open handle finds the key.  (The passwords are long:
// the refusal is 19.)
TEST_F(KeyDbThreads, PasswordChangesAmongOpensAndLookups)
{
    make({nullptr, nullptr, nullptr});
    std::atomic<int> current(0);
    std::atomic<bool> changing(true);
    std::vector<int> changes;
    std::atomic<int> opened(0);
    std::mutex lock;
    std::map<std::string, int> unexpected;  // what answered what, how often
    const auto note = [&](const char* call, int rc) {
        std::lock_guard<std::mutex> hold(lock);
        ++unexpected[std::string(call) + " " + std::to_string(rc)];
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        changeAway(20, current, changes);
        changing.store(false);
    });
    for (int t = 0; t < 7; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; changing.load() || round < 3; ++round) {
                TRVKM_DB_HANDLE handle = 0;
                const int which = current.load();
                int rc = TRVKM_OpenKeyDb(name.c_str(), password(which).c_str(), &handle);
                // A password of 9 or more characters that does not open it
                // is 19, a shorter one 16, alone as here.
                const auto refused = [&] {
                    return rc == TRVKM_ERR_DATABASE_INVALID_PASSWORD || rc == TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
                };
                for (int retry = 0; refused() && retry < 4; ++retry)
                    rc = TRVKM_OpenKeyDb(name.c_str(), password(retry % 2 == 0 ? 1 - which : which).c_str(), &handle);
                // Both passwords may have gone stale meanwhile: refused as
                // a single thread would be.
                if (refused())
                    continue;
                if (rc != 0) {
                    note("open", rc);
                    continue;
                }
                ++opened;
                TRVKM_KeyItem* item = nullptr;
                if (int found = TRVKM_GetKeyItemByLabel(handle, "key 1", &item))
                    note("lookup", found);
                TRVKM_FreeKeyItem(item);
                if (int closed = TRVKM_CloseKeyDb(handle))
                    note("close", closed);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(changes, std::vector<int>(20, 0));
    EXPECT_EQ(unexpected, (std::map<std::string, int> {}));
    EXPECT_GE(opened.load(), 21);
    EXPECT_EQ(unwrapping(password(current.load())), std::vector<bool>(3, true));
}

// A handle that wraps new keys while the password changes under it: each
// key goes in under the password the database has when it lands.
TEST_F(KeyDbThreads, WriterOnAnOpenHandleDuringPasswordChanges)
{
    make({nullptr});
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    std::atomic<int> current(0);
    std::vector<int> changes, writes;
    std::thread changer([&] { changeAway(8, current, changes); });
    std::thread writer([&] {
        for (int i = 0; i < 8; ++i)
            writes.push_back(selfSigned(handle, "written " + std::to_string(i), 0));
    });
    changer.join();
    writer.join();
    EXPECT_EQ(changes, std::vector<int>(8, 0));
    EXPECT_EQ(writes, std::vector<int>(8, 0));
    EXPECT_EQ(heldPassword(handle), password(current.load()));
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    // openssl's key and every key made meanwhile unwrap under the password
    // the database ended with.
    const std::vector<bool> unwrapped = unwrapping(password(current.load()));
    ASSERT_EQ(unwrapped.size(), 9u);
    EXPECT_TRUE(unwrapped[0]);
    EXPECT_EQ(requestsUnwrapping(password(current.load())), 0);
    EXPECT_EQ(allKeysUnwrap(password(current.load())), 9);
}

// Eight threads on one handle each make certificates (a third as the
// default key, a third made default afterwards) and delete them again:
// every call succeeds, and at most one key is left default.
TEST_F(KeyDbThreads, ManyThreadsCreateAndDeleteOnOneHandle)
{
    make({});
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    std::atomic<int> unexpected(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                const std::string label = "t" + std::to_string(t) + "-" + std::to_string(i);
                if (selfSigned(handle, label, (t + i) % 3 == 0 ? 1 : 0) != 0)
                    ++unexpected;
                if ((t + i) % 3 == 1 && TRVKM_SetDefaultKeyByLabel(handle, label.c_str()) != 0)
                    ++unexpected;
                if (i < 2 && TRVKM_DeleteKey(handle, label.c_str()) != 0)
                    ++unexpected;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_LE(defaults(handle).size(), 1u);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    EXPECT_EQ(allKeysUnwrap(oldPassword()), 8);
}

// Eight threads look keys up by label on one handle while another makes
// and deletes a key under one label on it: the two keys that stay are
// always found as they were, the changing one is found under its label or
// missing, and once it is deleted no lookup finds it.
TEST_F(KeyDbThreads, LookupsWhileOneThreadInsertsAndDeletes)
{
    make({nullptr, nullptr});
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    auto certificateOf = [&](const char* label, int& code) {
        TRVKM_KeyItem* item = nullptr;
        code = TRVKM_GetKeyItemByLabel(handle, label, &item);
        Bytes bytes;
        if (item != nullptr) {
            const TRVKM_CertItem& certificate = *item->certItemList->certItem;
            bytes.assign(certificate.certBER, certificate.certBER + certificate.certBERLen);
            if (std::string(item->keyLabel) != label)
                code = -1;
        }
        TRVKM_FreeKeyItem(item);
        return bytes;
    };
    int code = 0;
    const Bytes kept[2] = {certificateOf("key 0", code), certificateOf("key 1", code)};
    ASSERT_EQ(code, 0);
    std::atomic<bool> done(false);
    std::atomic<int> unexpected(0), writes(0);
    std::thread writer([&] {
        for (int i = 0; i < 10; ++i) {
            writes += selfSigned(handle, "changing", 0) == 0;
            writes += TRVKM_DeleteKey(handle, "changing") == 0;
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            for (int i = 0; !done || i < 50; ++i) {
                int rc = 0;
                const int which = (t + i) % 3;
                if (which == 2) {
                    certificateOf("changing", rc);
                    unexpected += rc != 0 && rc != TRVKM_ERR_KEY_GET_BY_LABEL;
                } else {
                    unexpected += certificateOf(which == 0 ? "key 0" : "key 1", rc) != kept[which] || rc != 0;
                }
            }
        });
    }
    writer.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(writes.load(), 20);
    EXPECT_EQ(unexpected.load(), 0);
    certificateOf("changing", code);
    EXPECT_EQ(code, TRVKM_ERR_KEY_GET_BY_LABEL);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

// One thread opens and closes a second handle on the database (a lookup on
// each) while another inserts and deletes through the first: the second
// handle shares the first one's tables and log and leaves them to it on
// close, and every call succeeds.
TEST_F(KeyDbThreads, SecondHandleOpensWhileTheFirstWrites)
{
    make({nullptr});
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    std::atomic<int> failed(0);
    std::thread writer([&] {
        for (int i = 0; i < 10; ++i) {
            failed += selfSigned(handle, "changing", 0) != 0;
            failed += TRVKM_DeleteKey(handle, "changing") != 0;
        }
    });
    std::thread opener([&] {
        for (int i = 0; i < 20; ++i) {
            TRVKM_DB_HANDLE second = 0;
            failed += TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &second) != 0;
            TRVKM_KeyItem* item = nullptr;
            failed += TRVKM_GetKeyItemByLabel(second, "key 0", &item) != 0;
            TRVKM_FreeKeyItem(item);
            failed += TRVKM_CloseKeyDb(second) != 0;
        }
    });
    writer.join();
    opener.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

// Two threads each insert and delete a certificate of the same stored CA
// on one handle while a third takes that CA's trust away and gives it back
// through another: each insert answers 0 or, while the CA is untrusted,
// the validation code, and never anything else.
TEST_F(KeyDbThreads, InsertsUnderOneCAWhileItsTrustChanges)
{
    make({nullptr});
    TRVKM_DB_HANDLE handle = 0, other = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &other), 0);
    auto insert = [&](const char* label, const char* file, TRVKM_BOOL trusted) {
        const Bytes der = fixture::readBytes(fixture::path(std::string("trvkminsert/") + file));
        return TRVKM_InsertKey(handle, label, der.size(), der.data(), 0, nullptr, trusted, 0);
    };
    ASSERT_EQ(insert("root", "root.der", 1), 0);
    ASSERT_EQ(insert("inter", "inter.der", 1), 0);
    std::atomic<int> unexpected(0);
    auto inserter = [&](const char* label, const char* file) {
        for (int i = 0; i < 10; ++i) {
            const int code = insert(label, file, 0);
            unexpected += code != 0 && code != TRVKM_ERR_VALIDATION;
            unexpected += TRVKM_DeleteKey(handle, label) != 0;
        }
    };
    std::thread first(inserter, "leaf", "leaf.der"), second(inserter, "leaf2", "leaf2.der");
    std::thread truster([&] {
        for (int i = 0; i < 10; ++i)
            unexpected += TRVKM_SetTrustStatus(other, "inter", TRVKM_BOOL(i % 2)) != 0;
    });
    first.join();
    second.join();
    truster.join();
    EXPECT_EQ(unexpected.load(), 0);
    ASSERT_EQ(TRVKM_SetTrustStatus(other, "inter", 1), 0);
    EXPECT_EQ(insert("leaf", "leaf.der", 0), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(other), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

// Four threads validate certificates of the same stored CA through one
// handle's kept issuers, so that they read the same kept certificates at
// once (each its own copy of the certificate it checks): every
// validation passes, as alone.
TEST_F(KeyDbThreads, ValidationsShareTheKeptIssuers)
{
    make({nullptr});
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    auto der = [](const char* file) { return fixture::readBytes(fixture::path(std::string("trvkminsert/") + file)); };
    for (const char* file : {"root.der", "inter.der"}) {
        const Bytes bytes = der(file);
        ASSERT_EQ(TRVKM_InsertKey(handle, file, bytes.size(), bytes.data(), 0, nullptr, 1, 0), 0);
    }
    std::vector<std::unique_ptr<x509_certificate> > leaves;
    for (int t = 0; t < 4; ++t) {
        const Bytes bytes = der(t % 2 ? "leaf2.der" : "leaf.der");
        leaves.emplace_back(new x509_certificate);
        TRVASNUtility::setDEREncoding(r_buffer_t(bytes.data(), bytes.size()), *leaves.back());
    }
    std::atomic<int> failed(0);
    {
        KMCMSDBEntryHold hold(handle);
        auto validate = [&](const x509_certificate* certificate) {
            for (int i = 0; i < 10; ++i) {
                try {
                    KMCMS_ValidateCert(hold.manager(), *certificate, nullptr, DBList_getIssuerCache(hold.entry()));
                } catch (const TRVException&) {
                    ++failed;
                }
            }
        };
        std::vector<std::thread> threads;
        for (const auto& leaf : leaves)
            threads.emplace_back(validate, leaf.get());
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

}  // namespace
