// A key item made from a stored record's bytes must equal, field for
// field, the item made from the decoded record, or not be made at all:
// every certificate of the test data and the shared sets, stored with and
// without a private key and under every flag, read back both ways and
// through a lookup on a freshly opened handle.
#include "keydbcase.h"
#include "keyitemtext.h"
#include "trvkmkeyitemder.h"

#include <dirent.h>

#include <algorithm>
#include <functional>

using namespace keydbcase;
using keyitemtext::lookup;
using keyitemtext::shown;

namespace {

// The files under the folder whose names end in one of the suffixes.
void filesUnder(const std::string& folder, std::vector<std::string>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (entry->d_type == DT_DIR)
            filesUnder(path, out);
        else if (name.size() > 4 && (name.rfind(".der") == name.size() - 4 || name.rfind(".crt") == name.size() - 4))
            out.push_back(path);
    }
    closedir(dir);
}

std::vector<Bytes> certificates()
{
    std::vector<std::string> files;
    filesUnder(fixture::path(""), files);
#ifdef TRV_SHARED_DATA_DIR
    filesUnder(TRV_SHARED_DATA_DIR, files);
#endif
    std::sort(files.begin(), files.end());
    std::vector<Bytes> found;
    for (const std::string& file : files) {
        const Bytes bytes = fixture::readBytes(file);
        x509_certificate certificate;
        r_buffer_t view(bytes.data(), bytes.size());
        if (certificate.read(view) == 0 && view.length == 0)
            found.push_back(bytes);
    }
    return found;
}

// The n'th record: a certificate alone or with openssl's wrapped key,
// under one of the flag sets, in turn.
std::unique_ptr<TRVASNKeyRecord> recordOf(const Bytes& certificate, unsigned int n)
{
    static const long kFlags[] = {0, 1, 2, 3, 0x7f};
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    if (n % 2 == 0) {
        EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
        decode(certificate, record->entry.certificate.value());
    } else {
        EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
        auto& value = record->entry.certificateWithPrivateKey->value();
        decode(certificate, value.certificate);
        decode(data("md5des.epki"), value.privateKeyInfo);
    }
    TRVDBUtility::recordIDToASN(1, record->recordID);
    KMCMS_ConvertToTRVASNLabelString(("cert " + std::to_string(n)).c_str(), record->label);
    EXPECT_EQ(record->flags.set_value(kFlags[(n / 2) % 5]), 0);
    return record;
}

// The item as text, or the code that refused it.
std::string shownOf(const std::function<TRVKM_KeyItem*()>& build)
{
    TRVKM_KeyItem* item = nullptr;
    const int rc = KMCMS_Guarded([&] {
        item = build();
        return 0;
    });
    const std::string text = item != nullptr ? shown(*item) : "!" + std::to_string(rc);
    TRVKM_FreeKeyItem(item);
    return text;
}

class KeyItemFromDER : public KeyDbCase {};

TEST_F(KeyItemFromDER, EqualsTheDecodedRecordsItem)
{
    const std::vector<Bytes> all = certificates();
#ifdef TRV_SHARED_DATA_DIR
    ASSERT_GT(all.size(), 300u);
#else
    ASSERT_GT(all.size(), 20u);
#endif
    make({});
    std::vector<std::string> labels;
    ASSERT_EQ(KMCMS_Guarded([&] {
                  std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), oldPassword().c_str(), 0));
                  manager->beginTransaction();
                  for (unsigned int n = 0; n < all.size(); ++n) {
                      // A certificate found twice is refused by the unique indexes.
                      if (KMCMS_Guarded([&] {
                              manager->insertKey(*recordOf(all[n], n));
                              return 0;
                          }) == 0)
                          labels.push_back("cert " + std::to_string(n));
                  }
                  manager->commitTransaction();
                  return 0;
              }),
              0);
    size_t made = 0;
    std::vector<std::string> expected;
    ASSERT_EQ(KMCMS_Guarded([&] {
                  std::unique_ptr<TRVDBManager> manager(KMCMS_ConnectKeyDb(name.c_str(), oldPassword().c_str(), 0));
                  for (const std::string& label : labels) {
                      TRVASNLabelString key;
                      KMCMS_ConvertToTRVASNLabelString(label.c_str(), key);
                      TRVBuffer der;
                      EXPECT_TRUE(manager->getKeyDERByIndex(TRVDBManager::KEY_LABEL, key, der));
                      std::unique_ptr<TRVASNKeyRecord> record(manager->getKeyByIndex(TRVDBManager::KEY_LABEL, key));
                      EXPECT_EQ(der, TRVASNUtility::getDEREncoding(*record)) << label;
                      expected.push_back(shownOf([&] { return KMCMS_GetKeyItemFromKeyRec(*record, nullptr); }));
                      TRVKM_KeyItem* fast = KMCMS_GetKeyItemFromRecordDER(der.getValue(), der.getLength());
                      if (fast == nullptr)
                          continue;
                      ++made;
                      EXPECT_EQ(shown(*fast), expected.back()) << label;
                      TRVKM_FreeKeyItem(fast);
                  }
                  return 0;
              }),
              0);
    // Most of the sets are plain RSA certificates that the bytes serve.
    EXPECT_GT(made, labels.size() / 2) << made << " of " << labels.size();
    TRVKM_DB_HANDLE handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(name.c_str(), oldPassword().c_str(), &handle), 0);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (expected[i][0] != '!') {
            EXPECT_EQ(lookup(handle, labels[i].c_str()), "0|" + expected[i]) << labels[i];
        }
    }
    EXPECT_EQ(lookup(handle, "no such label"), std::to_string(TRVKM_ERR_KEY_GET_BY_LABEL) + "|");
    EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
}

}  // namespace
