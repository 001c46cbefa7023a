// Trust, the default key and the queries over the file store.  The
// certificates, their TBSCertificate bytes and key sizes are openssl's
// (tests/data/trvkmlib/trust/make-trust.sh); the private key is key.p8 of
// openssl pkcs8, wrapped into md2des.epki by pycryptodome.
#include "kmtest.h"
#include "privatekeyinfo.h"
#include "scratchdir.h"
#include "storeinprocess.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvdbutility.h"
#include "trvkmtrust.h"
#include "x509_certificate.h"

#include <algorithm>
#include <atomic>
#include <execinfo.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <unistd.h>

using namespace kmtest;

// The library's blocks come from trv_malloc, trv_calloc and trv_strdup;
// these stand in for TRVBASE's in this program, and fail the allocation
// whose turn comes when a count is set (TRVTEST_OOM_TRACE=1 prints where).
namespace {

// Below 0 no allocation is made to fail. A count of n lets n allocations through and fails the one
// after them.
std::atomic<int> s_allocationsLeft{-1};

// True for exactly one allocation after a count is set. From 2 the calls see 2, 1 and 0; the third
// gets true and leaves -1, so the allocations after it succeed again and the library's clean-up
// can run.
bool failNow()
{
    int left = s_allocationsLeft.load();
    // A failed exchange loads the current value into left and the loop tries again. On success
    // left keeps the value before the decrement, which is what the checks below need.
    while (left >= 0 && !s_allocationsLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0 && std::getenv("TRVTEST_OOM_TRACE")) {
        void* frames[20];
        // backtrace_symbols_fd writes straight to descriptor 2, standard error, without calling
        // malloc, so tracing does not disturb the allocations being watched.
        backtrace_symbols_fd(frames, backtrace(frames, 20), 2);
    }
    return left == 0;
}

}  // namespace

extern "C" void* trv_malloc(unsigned int size, void*)
{
    return failNow() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

// A zero count or size is raised to 1 for the same reason as in trv_malloc.
extern "C" void* trv_calloc(unsigned int count, unsigned int size, void*)
{
    return failNow() ? nullptr : std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

extern "C" char* trv_strdup(const char* text, void*)
{
    return failNow() ? nullptr : strdup(text);
}

namespace {

const char* const kPassword = "trust test";

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

Bytes trustData(const std::string& name)
{
    return data("trust/" + name);
}

std::string keyPassword()
{
    return fixture::readText(fixture::path("trvkmlib/password.txt"));
}

// A null pointer gives an empty vector, so a missing result shows up as a failed comparison with
// the fixture instead of a crash.
Bytes bytesOf(const unsigned char* data, unsigned int length)
{
    return data != nullptr ? Bytes(data, data + length) : Bytes();
}

// Keeps the order of the list, which several tests check. A null list gives an empty vector, and
// an entry without a label shows as "<null>".
std::vector<std::string> labelsOf(const TRVKM_LabelList* list)
{
    std::vector<std::string> labels;
    for (; list != nullptr; list = list->next)
        labels.push_back(list->keyLabel != nullptr ? list->keyLabel : "<null>");
    return labels;
}

std::vector<std::string> labelsOf(const TRVKM_KeyItemList* list)
{
    std::vector<std::string> labels;
    for (; list != nullptr; list = list->next)
        labels.push_back(list->keyItem != nullptr ? list->keyItem->keyLabel : "<null>");
    return labels;
}

// Lists of more than one label stand in extra parentheses inside the EXPECT macros, because the
// preprocessor would split the braces at their commas.
typedef std::vector<std::string> Labels;

// The trusted (1) and default (2) flags beside other bits.
const long kOther = 0x30;

// A database in a scratch folder, without default CA certificates, holding
// what a test puts in through the store.
class TrustDb : public ::testing::Test {
protected:
    // The store has to be in this process and the library initialised before the first database is
    // created. The 0 passed to the creation call leaves out the default CA certificates.
    void SetUp() override
    {
        useStoreInProcess();
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(KMCMS_CreateEmptyNewKeyDb(name().c_str(), kPassword, 0, &handle), 0);
    }
    void TearDown() override { TRVKM_CloseKeyDb(handle); }

    std::string name() const { return dir.file("keys.kdb"); }
    // Looked up from the handle on each use, since some tests close the database and open or
    // create it again under a new handle.
    TRVDBManager& manager()
    {
        KMCMSDBEntryHold hold(handle);
        EXPECT_NE(hold.manager(), nullptr);
        return *hold.manager();
    }

    // Builds the record by hand and stores it through the manager, so a test can set flag
    // combinations the public calls may not produce. An ASSERT that fails in here ends this helper
    // but not the test that called it.
    void insert(const char* label, const char* certificate, bool withKey, long flags)
    {
        TRVASNKeyRecord record;
        if (withKey) {
            // The entry is a choice: select has to come first, because it makes the alternative
            // that is filled in below.
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
            decode(trustData(certificate), record.entry.certificateWithPrivateKey->value().certificate);
            // Each record with a key gets the same encrypted key, whichever certificate it
            // carries.
            decode(data("md2des.epki"), record.entry.certificateWithPrivateKey->value().privateKeyInfo);
        } else {
            ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
            decode(trustData(certificate), record.entry.certificate.value());
        }
        // All records go in with record ID 0; the tests find them by label.
        TRVDBUtility::recordIDToASN(0, record.recordID);
        KMCMS_ConvertToTRVASNLabelString(label, record.label);
        ASSERT_EQ(record.flags.set_value(flags), 0);
        manager().insertKey(record);
    }

    // Puts a request with its encrypted key into the request table through insertKeyPair, apart
    // from the certificates that insert stores.
    void insertRequest(const char* label)
    {
        TRVASNKeyPairRecord record;
        ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::KEY_PAIR), 0);
        decode(data("req.der"), record.getKeyPair().certificationRequest);
        decode(data("md2des.epki"), record.getKeyPair().privateKeyInfo);
        TRVDBUtility::recordIDToASN(0, record.recordID);
        KMCMS_ConvertToTRVASNLabelString(label, record.label);
        ASSERT_EQ(record.flags.set_value(0), 0);
        manager().insertKeyPair(record);
    }

    // A and B with private keys, B the default; C a trusted certificate
    // with the default bit set, which does not count without a key.
    void insertABC()
    {
        // The stored flags become 0x30 for A, 0x32 for B and 0x33 for C. A call that rewrites the
        // whole field instead of its own bit loses 0x30 and is noticed.
        insert("A", "a.der", true, kOther);
        insert("B", "b.der", true, kOther | 2);
        insert("C", "c.der", false, kOther | 3);
    }

public:
    // Gives the raw flags as stored, or -1 when no record has the label. It is public because the
    // functions in the table of edge cases call it from outside the fixture.
    long flagsOf(const char* label)
    {
        std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager(), label));
        long flags = -1;
        if (record) {
            EXPECT_EQ(record->flags.get_value(flags), 0);
        }
        return flags;
    }

    // The labels of the records whose default flag counts.
    Labels defaults()
    {
        Labels found;
        for (const char* label : {"A", "B", "C"}) {
            // GetKeyByLabel hands over ownership of the record, so it is held in a unique_ptr.
            std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager(), label));
            // KMCMS_GetIsDefault decides, not the raw bit: C has bit 2 set but no private key and
            // must not appear in the result.
            if (record && KMCMS_GetIsDefault(*record))
                found.push_back(label);
        }
        return found;
    }

protected:
    trvtest::ScratchDir dir;
    TRVKM_DB_HANDLE handle = 0;
};

// One edge case: what is called on the A, B, C database, the code it must
// give, and what must hold after it.
struct EdgeCase {
    const char* what;
    std::function<int(TrustDb&, TRVKM_DB_HANDLE)> call;
    int code;
    std::function<void(TrustDb&)> after;
};

// A suite of its own for the table, with nothing added to the fixture.
class TrustEdges : public TrustDb {};

// Not 0, so it gets past a plain null check and has to be refused by the lookup of open handles.
const TRVKM_DB_HANDLE kClosed = 0xFFFFFFF0u;

std::vector<EdgeCase> edgeCases()
{
    // The small functions here build rows of the table. Their results capture by value, because
    // label and expected are gone by the time a row runs.
    auto flags = [](const char* label, long expected) {
        return [=](TrustDb& db) { EXPECT_EQ(db.flagsOf(label), expected) << label; };
    };
    // Compares the complete list of counting defaults, so a second default left behind fails as
    // well as a missing one.
    auto only = [](Labels expected) {
        return [=](TrustDb& db) { EXPECT_EQ(db.defaults(), expected); };
    };
    auto setTrust = [](const char* label, TRVKM_BOOL on) {
        return [=](TrustDb&, TRVKM_DB_HANDLE h) { return TRVKM_SetTrustStatus(h, label, on); };
    };
    auto setDefault = [](const char* label) {
        return [=](TrustDb&, TRVKM_DB_HANDLE h) { return TRVKM_SetDefaultKeyByLabel(h, label); };
    };
    // Trust is a yes or no: any value but 0 sets bit 1 alone and is not copied into the flags.
    // Trust 2 on A gives 0x31, not 0x32, and 0xFF on B gives 0x33. Clearing C takes 0x33 to 0x32,
    // so the default bit survives. Failed calls must leave the records as they were, which the
    // third column of checks shows.
    return {
        {"clearing an untrusted record's flag", setTrust("A", 0), 0, flags("A", kOther)},
        {"setting a trusted record's flag", setTrust("C", 1), 0, flags("C", kOther | 3)},
        {"clearing a trusted flag", setTrust("C", 0), 0, flags("C", kOther | 2)},
        {"trust 2 sets", setTrust("A", 2), 0, flags("A", kOther | 1)},
        {"trust 0x80 sets", setTrust("A", 0x80), 0, flags("A", kOther | 1)},
        {"trust 0xFF sets", setTrust("B", 0xFF), 0, flags("B", kOther | 3)},
        {"trust of an unknown label", setTrust("D", 1), TRVKM_ERR_KEY_GET_BY_LABEL, flags("A", kOther)},
        {"trust without a label", setTrust(nullptr, 1), TRVKM_ERR_NULL_PARAMETER, nullptr},
        {"default on a certificate-only record", setDefault("C"), TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL, only({"B"})},
        {"default on a key", setDefault("A"), 0,
         [=](TrustDb& db) {
             // Moving the default changes two records: A goes from 0x30 to 0x32 and B falls back
             // from 0x32 to 0x30.
             only({"A"})(db);
             flags("A", kOther | 2)(db);
             flags("B", kOther)(db);
             flags("C", kOther | 3)(db);  // its bit 1 does not count and is left alone
         }},
        {"default on the default key", setDefault("B"), 0, only({"B"})},
        {"default of an unknown label", setDefault("D"), TRVKM_ERR_KEY_GET_BY_LABEL, only({"B"})},
        {"default without a label", setDefault(nullptr), TRVKM_ERR_NULL_PARAMETER, only({"B"})},
        {"trust on a null handle", [](TrustDb&, TRVKM_DB_HANDLE) { return TRVKM_SetTrustStatus(0, "A", 1); },
         TRVKM_ERR_INVALID_DB_HANDLE, flags("A", kOther)},
        {"default on a handle not open",
         [](TrustDb&, TRVKM_DB_HANDLE) { return TRVKM_SetDefaultKeyByLabel(kClosed, "A"); },
         TRVKM_ERR_INVALID_DB_HANDLE, only({"B"})},
        {"label list", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_LabelList* list = nullptr;
             const int rc = TRVKM_GetKeyDbLabelList(h, &list);
             // The last record inserted comes first.
             EXPECT_EQ(labelsOf(list), (Labels{"C", "B", "A"}));
             TRVKM_FreeLabelList(list);
             return rc;
         }, 0, nullptr},
        {"label list of a handle not open", [](TrustDb&, TRVKM_DB_HANDLE) {
             // The pointer starts as 1, a value that is not null and must not be followed. Finding
             // null afterwards proves that the failing call cleared its output; the same trick is
             // used through the rest of the tests.
             TRVKM_LabelList* list = reinterpret_cast<TRVKM_LabelList*>(1);
             const int rc = TRVKM_GetKeyDbLabelList(kClosed, &list);
             EXPECT_EQ(list, nullptr);
             return rc;
         }, TRVKM_ERR_INVALID_DB_HANDLE, nullptr},
        {"default key item", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_KeyItem* item = nullptr;
             const int rc = TRVKM_GetDefaultKeyItem(h, &item);
             EXPECT_NE(item, nullptr);
             if (item != nullptr) {
                 // B and not C, although C also has the default bit and is newer: without a
                 // private key the bit does not count.
                 EXPECT_STREQ(item->keyLabel, "B");
                 EXPECT_EQ(item->isDefault, 1u);
                 EXPECT_EQ(item->isTrusted, 0u);
                 EXPECT_EQ(item->isPrivateKeyPresent, 1u);
                 // The encrypted key comes back byte for byte as it was stored, without being
                 // decrypted and wrapped again.
                 EXPECT_EQ(bytesOf(item->epkiItem->epkiBER, item->epkiItem->epkiBERLen), data("md2des.epki"));
             }
             TRVKM_FreeKeyItem(item);
             return rc;
         }, 0, nullptr},
        {"key item by label", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_KeyItem* item = nullptr;
             const int rc = TRVKM_GetKeyItemByLabel(h, "C", &item);
             EXPECT_NE(item, nullptr);
             if (item != nullptr) {
                 // The stored flags of C are 0x33, yet the item reports no default, in agreement
                 // with defaults().
                 EXPECT_EQ(item->isDefault, 0u);
                 EXPECT_EQ(item->isTrusted, 1u);
                 EXPECT_EQ(item->isPrivateKeyPresent, 0u);
                 // A certificate-only record has no encrypted key item, so callers have to check
                 // for null before they use it.
                 EXPECT_EQ(item->epkiItem, nullptr);
                 EXPECT_EQ(item->keySize, 1024);
                 EXPECT_EQ(bytesOf(item->certItemList->certItem->certBER, item->certItemList->certItem->certBERLen),
                           trustData("c.der"));
             }
             TRVKM_FreeKeyItem(item);
             return rc;
         }, 0, nullptr},
        {"key item of an unknown label", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_KeyItem* item = reinterpret_cast<TRVKM_KeyItem*>(1);
             const int rc = TRVKM_GetKeyItemByLabel(h, "D", &item);
             EXPECT_EQ(item, nullptr);
             return rc;
         }, TRVKM_ERR_KEY_GET_BY_LABEL, nullptr},
        {"request item of an unknown label", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_ReqKeyItem* item = reinterpret_cast<TRVKM_ReqKeyItem*>(1);
             // A is a label in the key table but not among the requests, so finding it here would
             // mean the two tables are mixed up.
             const int rc = TRVKM_GetReqKeyItemByLabel(h, "A", &item);
             EXPECT_EQ(item, nullptr);
             return rc;
         }, TRVKM_ERR_KEY_GET_BY_LABEL, nullptr},
        {"keys of the public key of A, B and C", [](TrustDb&, TRVKM_DB_HANDLE h) {
             x509_certificate certificate;
             decode(trustData("b.der"), certificate);
             // The query wants the DER of the whole SubjectPublicKeyInfo, algorithm included. It
             // is taken from B's certificate and matches A and C too, since the three certificates
             // carry the same key.
             const Bytes key = derOf(certificate.tbsCertificate.subjectPublicKeyInfo);
             TRVKM_KeyItemList* list = nullptr;
             const int rc = TRVKM_GetKeyItemsByPublicKey(h, unsigned(key.size()), key.data(), &list);
             Labels labels = labelsOf(list);
             // Sorted first, so the check does not depend on the order in which matches are found.
             std::sort(labels.begin(), labels.end());
             EXPECT_EQ(labels, (Labels{"A", "B", "C"}));
             TRVKM_FreeKeyItemList(list);
             return rc;
         }, 0, nullptr},
        {"keys of a public key no certificate carries", [](TrustDb&, TRVKM_DB_HANDLE h) {
             // Finding nothing is not an error for this query: the code is 0 and the list is null.
             const Bytes key = trustData("stranger.spki");
             TRVKM_KeyItemList* list = reinterpret_cast<TRVKM_KeyItemList*>(1);
             const int rc = TRVKM_GetKeyItemsByPublicKey(h, unsigned(key.size()), key.data(), &list);
             EXPECT_EQ(list, nullptr);
             return rc;
         }, 0, nullptr},
        {"keys of a public key that does not decode", [](TrustDb&, TRVKM_DB_HANDLE h) {
             const Bytes key = {0x30, 0x05, 0x02, 0x01};
             TRVKM_KeyItemList* list = reinterpret_cast<TRVKM_KeyItemList*>(1);
             const int rc = TRVKM_GetKeyItemsByPublicKey(h, unsigned(key.size()), key.data(), &list);
             EXPECT_EQ(list, nullptr);
             // Bytes that do not decode may give either of two codes. A row holds just one
             // expected code, so the second is mapped to the first; any other code passes through
             // and fails.
             return rc == TRVKM_ERR_ASN_PARAMETER ? TRVKM_ERR_ASN : rc;
         }, TRVKM_ERR_ASN, nullptr},
        {"keys of no public key at all", [](TrustDb&, TRVKM_DB_HANDLE h) {
             // Null with length 0 counts as an empty key and fails in decoding. Null with a length
             // above 0, in the next row, is refused as a missing parameter.
             TRVKM_KeyItemList* list = reinterpret_cast<TRVKM_KeyItemList*>(1);
             const int rc = TRVKM_GetKeyItemsByPublicKey(h, 0, nullptr, &list);
             EXPECT_EQ(list, nullptr);
             return rc == TRVKM_ERR_ASN_PARAMETER ? TRVKM_ERR_ASN : rc;
         }, TRVKM_ERR_ASN, nullptr},
        {"keys of a null public key with a length", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_KeyItemList* list = nullptr;
             return TRVKM_GetKeyItemsByPublicKey(h, 10, nullptr, &list);
         }, TRVKM_ERR_NULL_PARAMETER, nullptr},
        {"key size", [](TrustDb&, TRVKM_DB_HANDLE h) {
             int size = -1;
             const int rc = TRVKM_GetKeySize(h, "A", &size);
             // The fixture is openssl's output with its line end, so one is added to the number
             // before comparing.
             EXPECT_EQ(std::to_string(size) + "\n", fixture::readText(fixture::path("trvkmlib/trust/a.bits")));
             return rc;
         }, 0, nullptr},
        {"key size of an unknown label", [](TrustDb&, TRVKM_DB_HANDLE h) {
             int size = -1;
             // Starting at -1 shows that the failing call writes 0.
             const int rc = TRVKM_GetKeySize(h, "D", &size);
             EXPECT_EQ(size, 0);
             return rc;
         }, TRVKM_ERR_KEY_GET_BY_LABEL, nullptr},
        {"trusted and private-key queries", [](TrustDb&, TRVKM_DB_HANDLE h) {
             std::string seen;
             for (const char* label : {"A", "B", "C"}) {
                 // 9 is neither answer, so an output the call left untouched would show up in the
                 // text.
                 TRVKM_BOOL trusted = 9, present = 9;
                 EXPECT_EQ(TRVKM_IsTrusted(h, label, &trusted), 0);
                 EXPECT_EQ(TRVKM_IsPrivateKeyPresent(h, label, &present), 0);
                 seen += std::to_string(trusted) + std::to_string(present) + " ";
             }
             // Two digits for each label, trusted and then private key present: A and B are 01, C
             // is 10.
             EXPECT_EQ(seen, "01 01 10 ");
             return 0;
         }, 0, nullptr},
        {"query without a label", [](TrustDb&, TRVKM_DB_HANDLE h) {
             TRVKM_BOOL trusted = 9;
             return TRVKM_IsTrusted(h, nullptr, &trusted);
         }, TRVKM_ERR_NULL_PARAMETER, nullptr},
        {"query on a null handle before a null output", [](TrustDb&, TRVKM_DB_HANDLE) {
             // Both the handle and the output are bad. The expected code fixes the order of the
             // checks: the handle comes first.
             return TRVKM_IsPrivateKeyPresent(0, "A", nullptr);
         }, TRVKM_ERR_INVALID_DB_HANDLE, nullptr},
    };
}

TEST_F(TrustEdges, OneTable)
{
    for (const EdgeCase& c : edgeCases()) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new A, B, C database, so no case sees what an earlier one
        // changed. The file is closed before it is removed, and the new handle replaces the old
        // one so that TearDown closes the right database.
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        ASSERT_EQ(TRVKM_RemoveKeyDb(name().c_str()), 0);
        ASSERT_EQ(KMCMS_CreateEmptyNewKeyDb(name().c_str(), kPassword, 0, &handle), 0);
        insertABC();
        EXPECT_EQ(c.call(*this, handle), c.code);
        if (c.after)
            c.after(*this);
    }
}

TEST_F(TrustDb, EmptyTablesGiveNullLists)
{
    TRVKM_LabelList* list = reinterpret_cast<TRVKM_LabelList*>(1);
    EXPECT_EQ(TRVKM_GetKeyDbLabelList(handle, &list), 0);
    EXPECT_EQ(list, nullptr);
    list = reinterpret_cast<TRVKM_LabelList*>(1);
    EXPECT_EQ(TRVKM_GetReqKeyDbLabelList(handle, &list), 0);
    EXPECT_EQ(list, nullptr);
    TRVKM_KeyItem* item = reinterpret_cast<TRVKM_KeyItem*>(1);
    // Having no default key is no error: the code is 0 and the item is null, so callers must test
    // the pointer as well as the code.
    EXPECT_EQ(TRVKM_GetDefaultKeyItem(handle, &item), 0);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(TRVKM_GetKeyDbLabelList(handle, nullptr), TRVKM_ERR_NULL_PARAMETER);
    // With both arguments bad the handle is reported, while the line above, with a good handle,
    // reports the missing output.
    EXPECT_EQ(TRVKM_GetKeyDbLabelList(0, nullptr), TRVKM_ERR_INVALID_DB_HANDLE);
}

TEST_F(TrustDb, RequestTable)
{
    insertRequest("R1");
    // A key record beside the request: if the request list read the wrong table, A would turn up
    // in it.
    insert("A", "a.der", true, 0);
    TRVKM_LabelList* list = nullptr;
    ASSERT_EQ(TRVKM_GetReqKeyDbLabelList(handle, &list), 0);
    EXPECT_EQ(labelsOf(list), Labels{"R1"});
    TRVKM_FreeLabelList(list);

    TRVKM_ReqKeyItem* item = nullptr;
    ASSERT_EQ(TRVKM_GetReqKeyItemByLabel(handle, "R1", &item), 0);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->keyLabel, "R1");
    // A request has no certificate, so this size belongs to the key in the request itself.
    EXPECT_EQ(item->keySize, 1024);
    EXPECT_EQ(bytesOf(item->certReqItem->certReqBER, item->certReqItem->certReqBERLen), data("req.der"));
    EXPECT_EQ(bytesOf(item->epkiItem->epkiBER, item->epkiItem->epkiBERLen), data("md2des.epki"));
    TRVKM_FreeReqKeyItem(item);
}

// Opened after its request file went, the database lists no requests even
// where the store would give them.
TEST_F(TrustDb, RequestListWithoutTheRequestFile)
{
    // Closed first, so that the missing request file is met when the database is opened again
    // below.
    ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
    char req[TRVKM_MAX_FILENAME + 1];
    // The buffer has room for the longest file name and its closing zero.
    ASSERT_EQ(TRVKM_GetReqDbFileName(name().c_str(), req), 0);
    // unlink succeeding also proves that the request file was there before.
    ASSERT_EQ(unlink(req), 0);
    // The new handle goes into the fixture's member, so TearDown closes it.
    ASSERT_EQ(TRVKM_OpenKeyDb(name().c_str(), kPassword, &handle), 0);
    TRVKM_LabelList* list = reinterpret_cast<TRVKM_LabelList*>(1);
    EXPECT_EQ(TRVKM_GetReqKeyDbLabelList(handle, &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(TrustDb, KeySizesAsOpensslPrintsThem)
{
    insert("wide", "wide.der", false, 0);
    insert("root", "root.der", false, 1);
    for (const char* label : {"wide", "root"}) {
        int size = 0;
        ASSERT_EQ(TRVKM_GetKeySize(handle, label, &size), 0);
        EXPECT_EQ(std::to_string(size) + "\n",
                  fixture::readText(fixture::path(std::string("trvkmlib/trust/") + label + ".bits")))
            << label;
    }
    // A DSA key has no modulus: the size query passes the failure on, and
    // so does the key item, whose size is the same query.
    insert("dsa", "dsa.der", false, 0);
    // Both outputs start with values the calls have to replace: the size goes from -1 to 0 and the
    // item below from 1 to null.
    int size = -1;
    EXPECT_EQ(TRVKM_GetKeySize(handle, "dsa", &size), TRVKM_ERR_ASN);
    EXPECT_EQ(size, 0);
    TRVKM_KeyItem* item = reinterpret_cast<TRVKM_KeyItem*>(1);
    EXPECT_EQ(TRVKM_GetKeyItemByLabel(handle, "dsa", &item), TRVKM_ERR_ASN);
    EXPECT_EQ(item, nullptr);
    // For these values the check comes down to the sign: 1 is accepted, 0 and -512 are not.
    EXPECT_EQ(IsSupportedKeySize(0), 0);
    EXPECT_EQ(IsSupportedKeySize(1), 1);
    EXPECT_EQ(IsSupportedKeySize(-512), 0);
}

// Issuer chains from the database's trusted records, root R, intermediate
// I, a leaf of I (openssl verify accepts the chain).
TEST_F(TrustDb, KeyAndItsIssuerChain)
{
    // Flag 1 makes the root a trusted record, which the chain search can use as an issuer. The
    // leaf is not trusted but has a private key.
    insert("root", "root.der", false, 1);
    insert("leaf", "leaf.der", true, 0);
    auto chainOf = [&](const char* label, int expected) {
        // labelsOf follows the list whatever the code was, so a failing call has to clear this
        // starting value to null.
        TRVKM_KeyItemList* list = reinterpret_cast<TRVKM_KeyItemList*>(1);
        EXPECT_EQ(TRVKM_GetKeyItemListByLabel(handle, label, &list), expected) << label;
        Labels labels = labelsOf(list);
        TRVKM_FreeKeyItemList(list);
        return labels;
    };
    // Without I the leaf has no chain: the validator's code, no list.
    const int noChain = [&] {
        TRVKM_KeyItemList* list = reinterpret_cast<TRVKM_KeyItemList*>(1);
        const int rc = TRVKM_GetKeyItemListByLabel(handle, "leaf", &list);
        EXPECT_EQ(list, nullptr);
        return rc;
    }();
    // The exact reason is left to the validator: any code between TRVKM_ERR_VALIDATION and
    // TRVKM_ERR_VALIDATION_CRL will do.
    EXPECT_GE(noChain, TRVKM_ERR_VALIDATION);
    EXPECT_LE(noChain, TRVKM_ERR_VALIDATION_CRL);

    // With the intermediate in place and trusted, the same query for the leaf now succeeds.
    insert("inter", "inter.der", false, 1);
    EXPECT_EQ(chainOf("root", 0), Labels{"root"});
    EXPECT_EQ(chainOf("inter", 0), (Labels{"inter", "root"}));
    // The requested record leads and its issuers follow from the root downwards, so the leaf's
    // direct issuer comes last and not second.
    EXPECT_EQ(chainOf("leaf", 0), (Labels{"leaf", "root", "inter"}));
    EXPECT_EQ(chainOf("none", TRVKM_ERR_KEY_GET_BY_LABEL), Labels{});
    TRVKM_KeyItemList* list = nullptr;
    EXPECT_EQ(TRVKM_GetKeyItemListByLabel(handle, nullptr, &list), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetKeyItemListByLabel(0, "leaf", &list), TRVKM_ERR_INVALID_DB_HANDLE);
    ASSERT_EQ(TRVKM_GetKeyItemListByLabel(handle, "leaf", &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->keyItem->isPrivateKeyPresent, 1u);
    const Bytes certificates[] = {trustData("leaf.der"), trustData("root.der"), trustData("inter.der")};
    // Walks the list beside the expected certificates, in the same order as the labels above. The
    // null check after the loop shows that nothing follows the third.
    const TRVKM_KeyItemList* node = list;
    for (const Bytes& expected : certificates) {
        ASSERT_NE(node, nullptr);
        const TRVKM_CertItem* certificate = node->keyItem->certItemList->certItem;
        EXPECT_EQ(bytesOf(certificate->certBER, certificate->certBERLen), expected);
        node = node->next;
    }
    EXPECT_EQ(node, nullptr);
    TRVKM_FreeKeyItemList(list);
}

// The two scans of a database file that nothing else in the toolkit uses.
TEST_F(TrustDb, TrustedLabelsAndLastPrivateKeyOfAFile)
{
    insertABC();
    insert("W", "wide.der", false, 1);
    // Works on a file name and password instead of a handle, and has no code to return: null
    // stands for each failure checked below.
    TRVKM_LabelList* trusted = KMCMS_GetKeyDbTrustCaLabelList(name().c_str(), kPassword);
    // W and C have the trusted bit, and W, inserted later, comes first. A and B are left out.
    EXPECT_EQ(labelsOf(trusted), (Labels{"W", "C"}));
    TRVKM_FreeLabelList(trusted);
    char* label = KMCMS_GetKeyDbFirstPrivKeyLabel(name().c_str(), kPassword);
    // The scan meets the newest record first. W and C have no private key, so B is found before A,
    // which makes it the last key inserted despite the function's name.
    EXPECT_STREQ(label, "B");
    TRVKM_Free(label);
    EXPECT_EQ(KMCMS_GetKeyDbTrustCaLabelList(name().c_str(), "wrong"), nullptr);
    EXPECT_EQ(KMCMS_GetKeyDbFirstPrivKeyLabel(name().c_str(), "wrong"), nullptr);
    EXPECT_EQ(KMCMS_GetKeyDbTrustCaLabelList(nullptr, kPassword), nullptr);
    EXPECT_EQ(KMCMS_GetKeyDbFirstPrivKeyLabel(name().c_str(), nullptr), nullptr);

    std::unique_ptr<TRVASNKeyRecord> record(KMCMS_GetKeyByLabel(manager(), "W"));
    ASSERT_NE(record, nullptr);
    unsigned char* der = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(KMCMS_ExtractDERCertFromKeyRec(&der, &length, *record), 0);
    EXPECT_EQ(bytesOf(der, length), trustData("wide.der"));
    // The extracted bytes are a copy the caller owns, as are the labels above, and go back through
    // TRVKM_Free.
    TRVKM_Free(der);
    EXPECT_EQ(KMCMS_ExtractDERCertFromKeyRec(nullptr, &length, *record), TRVKM_ERR_NULL_PARAMETER);
}

// Without a database: the unsigned part of a certificate, as openssl
// asn1parse -strparse 4 cuts it out.
TEST(UnsignedCertificate, EqualsOpensslsTBSCertificate)
{
    for (const char* name : {"a", "wide", "root", "inter", "leaf"}) {
        SCOPED_TRACE(name);
        const Bytes certificate = trustData(std::string(name) + ".der");
        unsigned char* tbs = nullptr;
        unsigned int length = 0;
        ASSERT_EQ(TRVKM_GetUnsignedCertFromCert(certificate.data(), unsigned(certificate.size()), &tbs, &length), 0);
        // An exact match matters because a certificate's signature is computed over just these
        // bytes; an encoding with the same meaning but other bytes would not verify.
        EXPECT_EQ(bytesOf(tbs, length), trustData(std::string(name) + ".tbs"));
        TRVKM_Free(tbs);
    }
}

TEST(UnsignedCertificate, BadInput)
{
    const Bytes certificate = trustData("a.der");
    unsigned char* tbs = nullptr;
    unsigned int length = 0;
    // One argument is missing at a time while the others are good, so each check is reached by
    // itself.
    EXPECT_EQ(TRVKM_GetUnsignedCertFromCert(nullptr, 10, &tbs, &length), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetUnsignedCertFromCert(certificate.data(), 10, nullptr, &length), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetUnsignedCertFromCert(certificate.data(), 10, &tbs, nullptr), TRVKM_ERR_NULL_PARAMETER);
    // Cut short, cut to nothing, and a certificate that is not one.
    for (const Bytes& bad : {Bytes(certificate.begin(), certificate.begin() + 100), Bytes(),
                             trustData("stranger.spki")}) {
        tbs = reinterpret_cast<unsigned char*>(1);
        length = 7;
        // An empty vector may give a null data pointer, which would test the null check again. A
        // real pointer with length 0 reaches the decoder instead.
        const unsigned char* bytes = bad.empty() ? certificate.data() : bad.data();
        const int rc = TRVKM_GetUnsignedCertFromCert(bytes, unsigned(bad.size()), &tbs, &length);
        // Which of the two codes comes depends on where the decoding stops; both outputs have to
        // be reset in either case.
        EXPECT_TRUE(rc == TRVKM_ERR_ASN || rc == TRVKM_ERR_ASN_PARAMETER) << rc;
        EXPECT_EQ(tbs, nullptr);
        EXPECT_EQ(length, 0u);
    }
}

// openssl pkey -outform DER writes the PKCS #1 key, which PrivateKeyInfo
// carries in its privateKey octets; openssl pkcs8 -nocrypt the whole.
TEST(PrivateKeyItems, RoundTripGivesOpensslsKey)
{
    const Bytes clear = data("key.p8");
    const std::string password = keyPassword();
    TRVKM_EPKIItem* epki = nullptr;
    ASSERT_EQ(TRVKM_GetEPKIItemFromPrivateKey(clear.data(), unsigned(clear.size()), password.c_str(), &epki), 0);
    ASSERT_NE(epki, nullptr);
    EXPECT_STREQ(epki->encryptionAlgorithmOID, "1.2.840.113549.1.5.1");  // pbeWithMD2AndDES-CBC
    EXPECT_NE(bytesOf(epki->epkiBER, epki->epkiBERLen), data("md2des.epki"));  // a fresh salt

    TRVKM_PrivKeyInfoItem* key = nullptr;
    ASSERT_EQ(TRVKM_GetPrivKeyInfoItemFromEPKIItem(epki, password.c_str(), &key), 0);
    ASSERT_NE(key, nullptr);
    // Wrapping and unwrapping gives back the exact bytes of key.p8, not just an equal key.
    EXPECT_EQ(bytesOf(key->privKeyInfoBER, key->privKeyInfoBERLen), clear);
    EXPECT_EQ(key->keySize, 1024);
    EXPECT_EQ(key->version, 0);
    const Bytes pkcs1 = trustData("key.pkey");
    const Bytes octets = bytesOf(key->privateKeyBER, key->privateKeyBERLen);
    // privateKeyBER holds the whole OCTET STRING: the tag 0x04, a length, then the PKCS #1 key. It
    // is therefore longer than key.pkey, and the key is compared with the tail.
    ASSERT_GT(octets.size(), pkcs1.size());
    EXPECT_EQ(octets[0], 0x04);
    EXPECT_EQ(Bytes(octets.end() - long(pkcs1.size()), octets.end()), pkcs1);
    TRVKM_FreePrivKeyInfoItem(key);

    // openssl's own wrapping (pkcs8 -v1 PBE-MD5-DES) opens as well.
    TRVKM_EPKIItem outside = {};
    // outside only borrows these bytes, so the vector has to outlive it and the item must not be
    // given to TRVKM_FreeEPKIItem.
    Bytes md5des = data("md5des.epki");
    outside.epkiBER = md5des.data();
    outside.epkiBERLen = unsigned(md5des.size());
    key = nullptr;
    ASSERT_EQ(TRVKM_GetPrivKeyInfoItemFromEPKIItem(&outside, password.c_str(), &key), 0);
    EXPECT_EQ(bytesOf(key->privKeyInfoBER, key->privKeyInfoBERLen), clear);
    TRVKM_FreePrivKeyInfoItem(key);

    // A wrong password: the padding check of the decryption refuses it (the
    // fixture's fixed salt makes that certain; a fresh one fails somewhere).
    Bytes md2des = data("md2des.epki");
    outside.epkiBER = md2des.data();
    outside.epkiBERLen = unsigned(md2des.size());
    const TRVKM_EPKIItem* const items[] = {&outside, epki};
    // The same wrong password is tried on the fixture's item and on the one made above with a
    // fresh salt.
    for (const TRVKM_EPKIItem* item : items) {
        key = reinterpret_cast<TRVKM_PrivKeyInfoItem*>(1);
        const int wrong = TRVKM_GetPrivKeyInfoItemFromEPKIItem(item, "not the password", &key);
        if (item == &outside) {
            EXPECT_EQ(wrong, TRVKM_ERR_CRYPTO);
        } else {
            // With a random salt the wrong key yields acceptable padding about once in 256 tries.
            // The failure then comes later, from decoding the garbage, and with another code.
            EXPECT_NE(wrong, 0);
        }
        EXPECT_EQ(key, nullptr);
    }
    // Freed after the loop, because items still points to it until then.
    TRVKM_FreeEPKIItem(epki);
}

TEST(PrivateKeyItems, BadInput)
{
    const Bytes clear = data("key.p8");
    TRVKM_EPKIItem* epki = reinterpret_cast<TRVKM_EPKIItem*>(1);
    EXPECT_EQ(TRVKM_GetEPKIItemFromPrivateKey(nullptr, 10, "pw", &epki), TRVKM_ERR_NULL_PARAMETER);
    // Length 0 is refused here as a missing parameter, unlike in TRVKM_GetUnsignedCertFromCert,
    // where it goes on to the decoder.
    EXPECT_EQ(TRVKM_GetEPKIItemFromPrivateKey(clear.data(), 0, "pw", &epki), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetEPKIItemFromPrivateKey(clear.data(), 10, nullptr, &epki), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetEPKIItemFromPrivateKey(clear.data(), 10, "pw", nullptr), TRVKM_ERR_NULL_PARAMETER);
    // The first ten bytes of a real key pass the argument checks and fail in decoding, and the
    // output has to be cleared from 1 to null.
    const int cut = TRVKM_GetEPKIItemFromPrivateKey(clear.data(), 10, "pw", &epki);
    EXPECT_TRUE(cut == TRVKM_ERR_ASN || cut == TRVKM_ERR_ASN_PARAMETER) << cut;
    EXPECT_EQ(epki, nullptr);

    TRVKM_PrivKeyInfoItem* key = reinterpret_cast<TRVKM_PrivKeyInfoItem*>(1);
    // An all-zero item is enough for these three checks, since the missing argument is refused
    // first.
    TRVKM_EPKIItem empty = {};
    EXPECT_EQ(TRVKM_GetPrivKeyInfoItemFromEPKIItem(nullptr, "pw", &key), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetPrivKeyInfoItemFromEPKIItem(&empty, nullptr, &key), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_GetPrivKeyInfoItemFromEPKIItem(&empty, "pw", nullptr), TRVKM_ERR_NULL_PARAMETER);
    // No bytes at all, even with a length claimed.
    empty.epkiBERLen = 100;
    // The claimed 100 bytes must not be read through the null pointer; the item gives a decoding
    // code, not TRVKM_ERR_NULL_PARAMETER.
    const int none = TRVKM_GetPrivKeyInfoItemFromEPKIItem(&empty, "pw", &key);
    EXPECT_TRUE(none == TRVKM_ERR_ASN || none == TRVKM_ERR_ASN_PARAMETER) << none;
    EXPECT_EQ(key, nullptr);
}

// Each call, with its k-th allocation failing for every k until it no
// longer reaches one: 71 and null outputs, or success; the sanitizer build
// shows that nothing built before the failure stays allocated.
TEST_F(TrustDb, OutOfMemoryAtEachAllocation)
{
    // The fixtures are built while s_allocationsLeft is still -1, so none of their allocations
    // fail.
    insertABC();
    insertRequest("R1");
    const Bytes certificate = trustData("a.der");
    const Bytes clear = data("key.p8");
    // Under the library's own iteration count, not the fixture's 2048.
    TRVKM_EPKIItem* made = nullptr;
    ASSERT_EQ(TRVKM_GetEPKIItemFromPrivateKey(clear.data(), unsigned(clear.size()), "pw", &made), 0);
    // Owns the item from here on, so it is freed even when an ASSERT below leaves the test early.
    std::unique_ptr<TRVKM_EPKIItem, void (*)(TRVKM_EPKIItem*)> release(made, TRVKM_FreeEPKIItem);
    x509_certificate parsed;
    decode(certificate, parsed);
    const Bytes key = derOf(parsed.tbsCertificate.subjectPublicKeyInfo);
    const TRVKM_DB_HANDLE h = handle;
    const std::string file = name();

    // run performs one library call, checks that its code and its output agree, frees the output
    // and returns the code.
    struct Call {
        const char* what;
        std::function<int()> run;
    };
    const Call calls[] = {
        {"label list", [&] {
             TRVKM_LabelList* list = nullptr;
             const int rc = TRVKM_GetKeyDbLabelList(h, &list);
             // Success and a non-null output have to go together. The test fails both for a list
             // handed out with an error and for a null list reported as success.
             EXPECT_EQ(rc == 0, list != nullptr);
             TRVKM_FreeLabelList(list);
             return rc;
         }},
        {"request labels", [&] {
             TRVKM_LabelList* list = nullptr;
             const int rc = TRVKM_GetReqKeyDbLabelList(h, &list);
             EXPECT_EQ(rc == 0, list != nullptr);
             TRVKM_FreeLabelList(list);
             return rc;
         }},
        {"key item", [&] {
             TRVKM_KeyItem* item = nullptr;
             const int rc = TRVKM_GetKeyItemByLabel(h, "B", &item);
             EXPECT_EQ(rc == 0, item != nullptr);
             TRVKM_FreeKeyItem(item);
             return rc;
         }},
        {"request item", [&] {
             TRVKM_ReqKeyItem* item = nullptr;
             const int rc = TRVKM_GetReqKeyItemByLabel(h, "R1", &item);
             EXPECT_EQ(rc == 0, item != nullptr);
             TRVKM_FreeReqKeyItem(item);
             return rc;
         }},
        {"keys by public key", [&] {
             TRVKM_KeyItemList* list = nullptr;
             const int rc = TRVKM_GetKeyItemsByPublicKey(h, unsigned(key.size()), key.data(), &list);
             EXPECT_EQ(rc == 0, list != nullptr);
             TRVKM_FreeKeyItemList(list);
             return rc;
         }},
        {"unsigned certificate", [&] {
             unsigned char* tbs = nullptr;
             unsigned int length = 0;
             const int rc = TRVKM_GetUnsignedCertFromCert(certificate.data(), unsigned(certificate.size()), &tbs,
                                                          &length);
             EXPECT_EQ(rc == 0, tbs != nullptr);
             // The length follows the pointer: 0 on failure and more than 0 on success.
             EXPECT_EQ(rc == 0, length != 0);
             TRVKM_Free(tbs);
             return rc;
         }},
        {"encrypted key item", [&] {
             TRVKM_EPKIItem* item = nullptr;
             const int rc = TRVKM_GetEPKIItemFromPrivateKey(clear.data(), unsigned(clear.size()), "pw", &item);
             EXPECT_EQ(rc == 0, item != nullptr);
             TRVKM_FreeEPKIItem(item);
             return rc;
         }},
        {"private key item", [&] {
             TRVKM_PrivKeyInfoItem* item = nullptr;
             // Reads the item made before the loop, so wrapping the key is not part of the
             // allocations counted here.
             const int rc = TRVKM_GetPrivKeyInfoItemFromEPKIItem(made, "pw", &item);
             EXPECT_EQ(rc == 0, item != nullptr);
             TRVKM_FreePrivKeyInfoItem(item);
             return rc;
         }},
        {"trusted labels of the file", [&] {
             TRVKM_LabelList* list = KMCMS_GetKeyDbTrustCaLabelList(file.c_str(), kPassword);
             // The function gives no code. File and password are good and the file has a trusted
             // record, so a null list is taken as the failed allocation.
             const int rc = list != nullptr ? 0 : TRVKM_ERR_MEMORY_ALLOCATE;
             TRVKM_FreeLabelList(list);
             return rc;
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        std::set<int> failures;
        int k = 0;
        // For a call that makes three allocations, k of 0, 1 and 2 fail the first, second and
        // third. With k at 3 the counter ends at 0, nothing has failed and the loop stops.
        for (;; ++k) {
            s_allocationsLeft = k;
            const int rc = call.run();
            // The exchange reads the counter and switches the failing off in one step. A negative
            // value means the chosen allocation was reached; 0 or more means the call finished
            // without getting that far.
            const bool reached = s_allocationsLeft.exchange(-1) < 0;
            if (!reached) {
                // No allocation failed in this run, so the call has to succeed. It also shows that
                // the failures before it left the open database usable.
                EXPECT_EQ(rc, 0);
                break;
            }
            // The crypto provider reports its own allocations as crypto
            // failures; the library's are 71.
            EXPECT_NE(rc, 0) << "allocation " << k;
            failures.insert(rc);
            // A bound against a loop without end, should a call make more allocations every time
            // it runs.
            ASSERT_LT(k, 1000);
        }
        EXPECT_GT(k, 0);
        // Somewhere among the failures the library's own out-of-memory code has to appear; a set
        // holds a value at most once, hence 1.
        EXPECT_EQ(failures.count(TRVKM_ERR_MEMORY_ALLOCATE), 1u);
    }
}

}  // namespace
