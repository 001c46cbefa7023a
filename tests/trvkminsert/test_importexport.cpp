// Keys copied between key databases, certificates written to files; the
// files checked with openssl.
#include "insertfixture.h"

#include <ctime>
#include <fstream>
#include <set>

namespace inserttest {
namespace {

// Runs the export and import calls of the C interface and checks their results from outside, by
// reading files back, asking openssl or opening the written database. ExportCert writes single
// certificates of the fixture's database to files, Import copies keys from "keys.kdb" into an open
// target handle, and Export copies from the fixture's handle into a database named by path. The
// CAs go in before a leaf is inserted, since an insert validates the leaf against issuers in the
// table. Copied private keys are unwrapped with the target's password to show whose password
// protects them now.
const char kTargetPassword[] = "target pw";

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of throwing.
Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take raw bytes; formatted extraction would skip bytes that look like
    // white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The labels of a new database other than the built-in CAs it was given.
std::vector<std::string> among(const std::vector<std::string>& labels, const std::set<std::string>& ours)
{
    // Keeps the order of labels; the set only filters. Comparing the result therefore checks the
    // order in the table as well as its content.
    std::vector<std::string> found;
    for (const std::string& label : labels)
        if (ours.count(label) != 0)
            found.push_back(label);
    return found;
}

using ExportCert = KeyDbTest;

TEST_F(ExportCert, DerAsOpensslWritesIt)
{
    storeCAs();
    const std::string file = dir.file("inter.der");
    ASSERT_EQ(TRVKM_ExportCert(handle, "inter", file.c_str(), 0), 0);
    const CommandResult reference =
        runCommand(openssl({"x509", "-inform", "DER", "-in", dataPath("inter.der"), "-outform", "DER"}));
    ASSERT_EQ(reference.status, 0);
    // A DER certificate has one encoding, so the export can be compared byte for byte with
    // openssl's own output.
    EXPECT_EQ(fileBytes(file), reference.out);
}

TEST_F(ExportCert, Base64WithTheSameFingerprint)
{
    storeCAs();
    const std::string file = dir.file("root.arm");
    ASSERT_EQ(TRVKM_ExportCert(handle, "root", file.c_str(), 1), 0);
    // The fingerprint is taken over the decoded certificate, so line lengths and other freedoms of
    // the base64 form do not matter here.
    const CommandResult ours = runCommand(openssl({"x509", "-in", file, "-noout", "-fingerprint", "-sha1"}));
    const CommandResult reference = runCommand(
        openssl({"x509", "-inform", "DER", "-in", dataPath("root.der"), "-noout", "-fingerprint", "-sha1"}));
    ASSERT_EQ(ours.status, 0);
    ASSERT_EQ(reference.status, 0);
    EXPECT_EQ(text(ours.out), text(reference.out));
}

TEST_F(ExportCert, FailuresLeaveTheOldFile)
{
    storeCAs();
    const std::string file = dir.file("kept.der");
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // first export is tried.
    std::ofstream(file) << "old";
    // The unknown label must be noticed before the file is opened for writing, otherwise "old"
    // would already be truncated.
    EXPECT_EQ(TRVKM_ExportCert(handle, "nothing", file.c_str(), 0), TRVKM_ERR_KEY_GET_BY_LABEL);
    EXPECT_EQ(text(fileBytes(file)), "old");
    EXPECT_EQ(TRVKM_ExportCert(handle, "root", dir.file("no/such/dir.der").c_str(), 0),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);
    EXPECT_EQ(TRVKM_ExportCert(handle, "root", dir.file("no/such/dir.arm").c_str(), 1),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);
    EXPECT_EQ(TRVKM_ExportCert(handle, nullptr, file.c_str(), 0), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_ExportCert(handle, "root", nullptr, 0), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_ExportCert(0, "root", file.c_str(), 0), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(text(fileBytes(file)), "old");
}

// The source is "keys.kdb" under the fixtures' key password; the target
// has a password of its own.
class Import : public KeyDbTest {
protected:
    void SetUp() override
    {
        KeyDbTest::SetUp();
        // GTEST_SKIP in the base SetUp only leaves that function; without this check the inserts
        // below would run with no database.
        if (IsSkipped())
            return;
        storeCAs();
        ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki", 0, 1), 0);
        ASSERT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), 0);
        target = create("target.kdb", kTargetPassword);
    }
    // Names the source by path, although the fixture still has the same database open through
    // handle. The list object has to outlive the call that reads its pointers.
    int import(std::vector<const char*> labelTexts, const char* password = kPassword)
    {
        const LabelList list(labelTexts);
        return TRVKM_ImportKeys(target, dir.file("keys.kdb").c_str(), password, list.get());
    }

    TRVKM_DB_HANDLE target = 0;
};

TEST_F(Import, KeysRewrappedUnderTheTargetPassword)
{
    ASSERT_EQ(import({"leaf"}), 0);
    EXPECT_EQ(labels(target), (std::vector<std::string> {"leaf"}));
    std::unique_ptr<TRVASNKeyRecord> leaf = stored("leaf", target);
    ASSERT_NE(leaf->getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(unwrap(*leaf->getEncryptedPrivateKeyInfo(), kTargetPassword), data("leaf.rsa"));
    // unwrap gives empty bytes when the password does not fit, so this shows that the source's
    // wrapping was replaced and not merely copied.
    EXPECT_TRUE(unwrap(*leaf->getEncryptedPrivateKeyInfo(), kPassword).empty());
    // Into a database without a default key the default stays.
    EXPECT_EQ(defaults(target), (std::vector<std::string> {"leaf"}));
}

TEST_F(Import, IntoADatabaseWithADefaultTheOldOneStays)
{
    ASSERT_EQ(import({"leaf2"}), 0);
    std::unique_ptr<TRVASNKeyRecord> record = stored("leaf2", target);
    KMCMS_SetIsDefault(*record, 1);
    // stored hands out a record of its own, so the changed flag reaches the table only through
    // this update by record ID.
    manager(target).updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, *record);
    ASSERT_EQ(import({"leaf"}), 0);
    // The leaf is the default key in its source, but arrives without that flag because leaf2
    // already has it here.
    EXPECT_EQ(defaults(target), (std::vector<std::string> {"leaf2"}));
}

TEST_F(Import, AMissingLabelImportsNothing)
{
    // "leaf" comes before the missing label and exists in the source, yet even that one must not
    // be in the target afterwards.
    EXPECT_EQ(import({"leaf", "missing", "leaf2"}), TRVKM_ERR_KEY_GET_BY_LABEL);
    EXPECT_TRUE(labels(target).empty());
}

TEST_F(Import, EmptyListStillOpensTheSource)
{
    // The list ends at its first null pointer, so "leaf" behind it is not seen and the call
    // succeeds with nothing to do.
    EXPECT_EQ(import({nullptr, "leaf"}), 0);
    EXPECT_TRUE(labels(target).empty());
    EXPECT_EQ(import({nullptr}, "wrong pw"), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    // A null list is an error, unlike a list whose first entry is null.
    EXPECT_EQ(TRVKM_ImportKeys(target, dir.file("keys.kdb").c_str(), kPassword, nullptr), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(import({"leaf"}, nullptr), TRVKM_ERR_NULL_PARAMETER);
}

TEST_F(Import, PKCS12IsRefusedAndTouchesNothing)
{
    const std::string pfx = dir.file("keys.p12");
    EXPECT_EQ(TRVKM_ImportKeysFromPFXFile(target, pfx.c_str(), "pw"), TRVKM_ERR_UNSUPPORTED_OPTION);
    // The refusal comes ahead of the argument checks: an invalid handle and null pointers still
    // give the same code.
    EXPECT_EQ(TRVKM_ImportKeysFromPFXFile(0, nullptr, nullptr), TRVKM_ERR_UNSUPPORTED_OPTION);
    const LabelList list({"leaf"});
    EXPECT_EQ(TRVKM_ExportKeys(handle, TRVKM_EXPORT_PKCS12, pfx.c_str(), "pw", list.get()),
              TRVKM_ERR_UNSUPPORTED_OPTION);
    EXPECT_FALSE(TRVKM_IsFilePresent(pfx.c_str()));
    EXPECT_TRUE(labels(target).empty());
    EXPECT_EQ(TRVKM_ExportKeys(handle, 3, pfx.c_str(), "pw", list.get()), TRVKM_ERR_EXPORT_TYPE);
    // The export type is checked first too, so 3 is reported in spite of the zero handle and null
    // arguments.
    EXPECT_EQ(TRVKM_ExportKeys(0, 3, nullptr, nullptr, nullptr), TRVKM_ERR_EXPORT_TYPE);
}

class Export : public KeyDbTest {
protected:
    // Exports from whatever database handle names at the moment, into a file that is created when
    // absent and opened with the password when it exists.
    int exportTo(const std::string& name, std::vector<const char*> labelTexts,
                 const char* password = kTargetPassword)
    {
        const LabelList list(labelTexts);
        return TRVKM_ExportKeys(handle, TRVKM_EXPORT_KEYDB, dir.file(name).c_str(), password, list.get());
    }
};

TEST_F(Export, ToANewFileWithTheChains)
{
    // The source's password expiry goes to the new database.
    const long expiry = long(std::time(nullptr)) + 30 * 86400;
    TRVKM_DB_HANDLE source = create("source.kdb", kPassword, expiry);
    storeCAs(source);
    ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki", 0, 1, source), 0);
    // exportTo reads handle, so the swap makes source.kdb, which has the expiry, the database
    // exported from.
    std::swap(handle, source);
    ASSERT_EQ(exportTo("new.kdb", {"leaf"}), 0);
    const TRVKM_DB_HANDLE exported = open("new.kdb", kTargetPassword);
    ASSERT_NE(exported, 0u);
    // Only the leaf was asked for; its issuers come along and stand before it. The new file also
    // holds built-in CAs, which among leaves out.
    EXPECT_EQ(among(labels(exported), {"inter", "root", "leaf"}),
              (std::vector<std::string> {"inter", "root", "leaf"}));
    EXPECT_EQ(KMCMS_GetIsTrusted(*stored("root", exported)), 1);
    EXPECT_EQ(unwrap(*stored("leaf", exported)->getEncryptedPrivateKeyInfo(), kTargetPassword), data("leaf.rsa"));
    long copied = 0;
    EXPECT_EQ(TRVKM_GetKeyDbPwdExpireTime(dir.file("new.kdb").c_str(), kTargetPassword, &copied), 0);
    EXPECT_EQ(copied, expiry);
}

TEST_F(Export, AKeyWithoutChainStopsTheList)
{
    storeCAs();
    ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki"), 0);
    std::unique_ptr<TRVASNKeyRecord> stray = keyRecord("stray", "stray.der", "stray.epki");
    // Goes straight to the table, because TRVKM_InsertKey would refuse a certificate whose issuer
    // is absent.
    KMCMS_InsertKeyRecord(manager(), *stray, 0);
    ASSERT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), 0);
    EXPECT_EQ(exportTo("partial.kdb", {"leaf", "stray", "leaf2"}), TRVKM_ERR_FIND_ISSUER_CHAIN);
    const TRVKM_DB_HANDLE exported = open("partial.kdb", kTargetPassword);
    // The failure does not undo what was written: leaf with its chain and stray itself remain,
    // while leaf2, listed after stray, is not reached. The expected order is the table's, not the
    // request's.
    EXPECT_EQ(among(labels(exported), {"stray", "inter", "root", "leaf", "leaf2"}),
              (std::vector<std::string> {"stray", "inter", "root", "leaf"}));
}

TEST_F(Export, ExistingTargetUnderAnotherPassword)
{
    storeCAs();
    const TRVKM_DB_HANDLE existing = create("existing.kdb", kTargetPassword);
    ASSERT_EQ(TRVKM_CloseKeyDb(existing), 0);
    EXPECT_EQ(exportTo("existing.kdb", {"root"}, "wrong pw"), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    EXPECT_TRUE(labels(open("existing.kdb", kTargetPassword)).empty());
    EXPECT_EQ(exportTo("existing.kdb", {"root", "missing"}), TRVKM_ERR_KEY_GET_BY_LABEL);
    // Exporting root again must work, so the failed call before may not leave anything behind that
    // blocks it.
    EXPECT_EQ(exportTo("existing.kdb", {"root"}), 0);
}

TEST_F(Export, IntoATargetWithADefaultTheOldOneStays)
{
    storeCAs();
    ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki", 0, 1), 0);
    ASSERT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), 0);
    const TRVKM_DB_HANDLE existing = create("existing.kdb", kTargetPassword);
    ASSERT_EQ(exportTo("existing.kdb", {"leaf2"}), 0);
    std::unique_ptr<TRVASNKeyRecord> record = stored("leaf2", existing);
    ASSERT_TRUE(record);
    KMCMS_SetIsDefault(*record, 1);
    manager(existing).updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, *record);
    // This second export meets inter and root already in the target from the first one and must
    // still succeed.
    ASSERT_EQ(exportTo("existing.kdb", {"leaf"}), 0);
    EXPECT_EQ(defaults(existing), (std::vector<std::string> {"leaf2"}));
    // Without this check the test would also pass if the leaf had not been copied at all.
    ASSERT_TRUE(stored("leaf", existing));
}

}  // namespace
}  // namespace inserttest
