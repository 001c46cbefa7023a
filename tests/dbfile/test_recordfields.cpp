// The three slot layouts, against slots that make-fixtures.py wrote with
// its own code: each is read field by field and written back to the same
// bytes, and its size is the sum of its fields.
#include "filedbbinaryfile.h"
#include "filedbbuffer.h"
#include "filedbcertificatekeys.h"
#include "filedbdigest.h"
#include "filedbrecordfields.h"
#include "filedbtabletypes.h"
#include "fixturefile.h"
#include "issuerandserialnumber.h"
#include "tablecase.h"
#include "trvasncrlrecord.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbutility.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <openssl/sha.h>

using tablecase::READONLY;
using tablecase::UPDATE;

namespace {

// Gives the raw 20 digest bytes rather than hex, so the result compares directly with a key field.
// The fixtures' keys are digests of short phrases, which lets a test name each expected key by its
// phrase.
TRVBuffer sha1(const std::string& text)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return TRVBuffer(SHA_DIGEST_LENGTH, digest);
}

// The fixture's slot in a buffer of its length (5000).
std::unique_ptr<FileDBBuffer> slotOf(const char* name)
{
    std::unique_ptr<FileDBBuffer> slot(new FileDBBuffer(5000));
    FileDBBinaryFile file(TRVConstString((TRV_TEST_DATA_DIR "/dbfile/" + std::string(name)).c_str()),
                          READONLY);
    slot->read(file, 5000);
    return slot;
}

// Checks what the three layouts share. fixedPart is the size of a slot without its DER and label:
// 40, 88 and 140 fit 16 bytes plus 24 for each digest, with 4 more for the key slot's reserved
// word.
template <class Fields>
void expectCommonAndRoundTrip(const Fields& fields, FileDBBuffer& fromFixture, uint32_t fixedPart)
{
    EXPECT_EQ(fields.status, 1u);
    EXPECT_EQ(fields.recordID, 7u);
    // Five bytes of DER, a SEQUENCE holding the INTEGER 7. The length is given explicitly so the
    // literal's closing zero is not counted.
    EXPECT_EQ(fields.recordDER, TRVBuffer(5, reinterpret_cast<const unsigned char*>("\x30\x03\x02\x01\x07")));
    EXPECT_EQ(fields.label, TRVBuffer(8, reinterpret_cast<const unsigned char*>("my label")));
    EXPECT_EQ(fields.getSize(), fixedPart + 5 + 8);
    FileDBBuffer written(5000);
    EXPECT_EQ(fields.toBuffer(written), fields.getSize());
    // All 5000 bytes are compared, not just the record: a key slot uses 140 + 5 + 8 = 153 of them,
    // and the other 4847 must agree too. The explicit lengths keep a zero byte from ending either
    // string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.bytes()), 5000),
              std::string(reinterpret_cast<const char*>(fromFixture.bytes()), 5000));
}

// Every digest comes from a different phrase, so two key fields read in the wrong order would fail
// here even though they have the same length.
TEST(RecordFields, KeySlot)
{
    auto slot = slotOf("key-slot.bin");
    const FileDBKeyRecordFields fields(*slot);
    EXPECT_EQ(fields.reserved, 0u);
    EXPECT_EQ(fields.signatureKey, sha1("signature"));
    EXPECT_EQ(fields.unsignedCertificateKey, sha1("unsigned certificate"));
    EXPECT_EQ(fields.subjectNameKey, sha1("subject"));
    EXPECT_EQ(fields.subjectPublicKeyInfoKey, sha1("public key"));
    EXPECT_EQ(fields.issuerAndSerialNumberKey, sha1("issuer and serial"));
    expectCommonAndRoundTrip(fields, *slot, 140);
}

TEST(RecordFields, RequestSlot)
{
    auto slot = slotOf("request-slot.bin");
    const FileDBKeyPairRecordFields fields(*slot);
    EXPECT_EQ(fields.subjectPublicKeyInfoKey, sha1("public key"));
    expectCommonAndRoundTrip(fields, *slot, 40);
}

TEST(RecordFields, CRLSlot)
{
    auto slot = slotOf("crl-slot.bin");
    const FileDBCRLRecordFields fields(*slot);
    EXPECT_EQ(fields.signatureKey, sha1("signature"));
    EXPECT_EQ(fields.unsignedCRLKey, sha1("unsigned crl"));
    EXPECT_EQ(fields.issuerNameKey, sha1("issuer"));
    expectCommonAndRoundTrip(fields, *slot, 88);
}

std::string textOf(const FileDBIndexKey& key)
{
    return std::string(key.view());
}

// The keys the indexes take from a slot in place, in index order, are
// those the fields give: the label, then each digest of the fixture.
template <class Table>
void expectSlotKeys(const char* fixture, const std::vector<std::string>& unique, const std::vector<std::string>& multi)
{
    auto slot = slotOf(fixture);
    FileDBSlotKeys<Table::UNIQUE, Table::MULTI> keys;
    Table::slotKeys(*slot, keys);
    EXPECT_EQ(keys.recordID, 7u) << fixture;
    // These must stop the test on a mismatch, since the loops below index both vectors by the
    // table's own counts. The braces pass a copy of the constant, because the macro binds its
    // arguments by reference.
    ASSERT_EQ(unique.size(), size_t {Table::UNIQUE});
    ASSERT_EQ(multi.size(), size_t {Table::MULTI});
    // Unique index 0 is the label, kept as its own text; the later ones are digests, so their
    // phrase is hashed before it is compared.
    for (unsigned i = 0; i < Table::UNIQUE; ++i)
        EXPECT_EQ(textOf(keys.unique[i]), i == 0 ? unique[i] : textOf(FileDBIndexKey(sha1(unique[i])))) << fixture << i;
    for (unsigned i = 0; i < Table::MULTI; ++i)
        EXPECT_EQ(textOf(keys.multi[i]), textOf(FileDBIndexKey(sha1(multi[i])))) << fixture << i;
}

TEST(RecordFields, SlotKeysInIndexOrder)
{
    // The position in each list is the index number, so changing a table's index order means
    // changing these lists with it.
    expectSlotKeys<FileDBKeyTable>("key-slot.bin",
                                   {"my label", "signature", "unsigned certificate", "issuer and serial"},
                                   {"subject", "public key"});
    // A request has no index that allows duplicates, so the second list is empty and its loop does
    // not run.
    expectSlotKeys<FileDBKeyPairTable>("request-slot.bin", {"my label", "public key"}, {});
    expectSlotKeys<FileDBCRLTable>("crl-slot.bin", {"my label", "signature", "unsigned crl"}, {"issuer"});
}

// A key slot of exactly its length fits; one byte more of DER does not.
TEST(RecordFields, KeySlotThatFillsItsLengthExactly)
{
    FileDBKeyRecordFields fields;
    fields.status = 1;
    // The label stays empty, so 5000 - 140 leaves exactly 4860 bytes for the DER.
    const std::string der(4860, 'd');
    fields.recordDER = TRVBuffer(4860, reinterpret_cast<const unsigned char*>(der.data()));
    // The loop goes over pointers so that each assignment reaches the field itself. The digest's
    // value does not matter here, only that all five keys have their full 20 bytes.
    for (TRVBuffer* key : {&fields.signatureKey, &fields.unsignedCertificateKey, &fields.subjectNameKey,
                           &fields.subjectPublicKeyInfoKey, &fields.issuerAndSerialNumberKey})
        *key = sha1("k");
    EXPECT_EQ(fields.getSize(), 5000u);
    FileDBBuffer slot(5000);
    EXPECT_EQ(fields.toBuffer(slot), 5000u);
    const std::string more(4861, 'd');
    fields.recordDER = TRVBuffer(4861, reinterpret_cast<const unsigned char*>(more.data()));
    EXPECT_EQ(fields.getSize(), 5001u);
    // The slot is still 5000 bytes long, so a record of 5001 must be refused and not cut short.
    EXPECT_EQ(tablecase::errorOf([&] { fields.toBuffer(slot); }), TRV_ERR_INVALID_ARGUMENT);
}

// A slot whose DER length word runs past the slot is refused.
TEST(RecordFields, LengthPastTheSlotIsRefused)
{
    auto slot = slotOf("key-slot.bin");
    // Byte 8 is the high byte of the DER length, after the status and the record ID. The fixture's
    // length of 5 becomes 0x7F000005, far past the 5000 bytes of the slot.
    slot->bytes()[8] = 0x7F;
    EXPECT_EQ(tablecase::errorOf([&] { FileDBKeyRecordFields fields(*slot); }), TRV_ERR_INVALID_ARGUMENT);
    // The index keys are taken from the slot without building the fields, so this path needs its
    // own check of the length.
    FileDBSlotKeys<FileDBKeyTable::UNIQUE, FileDBKeyTable::MULTI> keys;
    EXPECT_EQ(tablecase::errorOf([&] { FileDBKeyTable::slotKeys(*slot, keys); }), TRV_ERR_INVALID_ARGUMENT);
}

}  // namespace

namespace {

// The record fixtures of tests/data/records, made from their records here
// and compared with what make-fields.py worked out from their DER.
struct ExpectedFields {
    std::map<std::string, std::string> values;
    // Uses at() so that a name absent from the fixture text throws instead of quietly comparing
    // against an empty value.
    const std::string& operator[](const std::string& name) const { return values.at(name); }
};

// Reads name=value lines, where each "file=" line opens a new record. The list starts with one
// empty entry that the first "file=" line fills, so four such lines give four entries, not five.
// An empty text still gives one entry, which is why callers check the count.
std::vector<ExpectedFields> expectedFields()
{
    std::vector<ExpectedFields> all(1);
    for (const std::string& line : fixture::readLines(fixture::path("dbfile/record-fields.txt"))) {
        const size_t equals = line.find('=');
        if (line.compare(0, 5, "file=") == 0 && !all.back().values.empty())
            all.emplace_back();
        // Only the first equals sign splits the line; later ones stay in the value.
        all.back().values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return all;
}

std::string hexOf(const TRVBuffer& bytes)
{
    return fixture::toHex(bytes.getValue(), bytes.getLength());
}

// Decodes the DER into a new record that the caller owns. The emptiness check is an EXPECT because
// an ASSERT cannot be used in a function that returns a value, so decoding is tried even after it
// fails.
template <class Record>
std::unique_ptr<Record> recordOf(const std::string& file, const fixture::Bytes& der)
{
    std::unique_ptr<Record> record(new Record);
    EXPECT_FALSE(der.empty()) << file;
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), *record);
    return record;
}

// The fields of a record, written into a slot and read back.
template <class Fields>
Fields throughASlot(const Fields& fields)
{
    // Three spare bytes make the slot longer than the record, so reading back has to find the end
    // from the stored lengths and not from the end of the buffer.
    FileDBBuffer slot(fields.getSize() + 3);
    EXPECT_EQ(fields.toBuffer(slot), fields.getSize());
    return Fields(slot);
}

// Each branch builds the fields for its kind of record, then leaves the results in common, keys,
// size and fixedPart for one set of checks at the end. A new kind needs its own branch, as
// whatever is neither "key" nor "keypair" is treated as a CRL.
TEST(RecordFields, FromRecordsAgainstAnIndependentReading)
{
    const std::vector<ExpectedFields> all = expectedFields();
    ASSERT_EQ(all.size(), 4u);
    for (const ExpectedFields& expected : all) {
        const std::string file = expected["file"];
        const fixture::Bytes der = fixture::readBytes(fixture::path("records/" + file));
        const uint32_t derLength = static_cast<uint32_t>(std::stoul(expected["derLength"]));
        // The label is stored as hex, two digits to a byte: "6d79" stands for 2 bytes.
        const uint32_t labelLength = static_cast<uint32_t>(expected["label"].size() / 2);
        std::map<std::string, std::string> keys;
        struct {
            uint32_t status = 0, recordID = 0;
            TRVBuffer label, recordDER;
        } common;
        // The fields live only inside their branch, so the shared ones are copied out here. Taking
        // the base type lets one lambda serve all three layouts.
        const auto keep = [&common](const FileDBRecordFields& fields) {
            common.status = fields.status;
            common.recordID = fields.recordID;
            common.label = fields.label;
            common.recordDER = fields.recordDER;
        };
        uint32_t size = 0, fixedPart = 0;
        if (expected["kind"] == "key") {
            auto record = recordOf<TRVASNKeyRecord>(file, der);
            // The 1 is the status checked below and the 0 the reserved word. No record ID is
            // passed: it has to come from the record itself.
            const FileDBKeyRecordFields fields = throughASlot(FileDBKeyRecordFields(nullptr, *record, 1, 0));
            keys = {{"signature", hexOf(fields.signatureKey)},
                    {"unsignedCertificate", hexOf(fields.unsignedCertificateKey)},
                    {"subjectName", hexOf(fields.subjectNameKey)},
                    {"subjectPublicKeyInfo", hexOf(fields.subjectPublicKeyInfoKey)},
                    {"issuerAndSerialNumber", hexOf(fields.issuerAndSerialNumberKey)}};
            EXPECT_EQ(fields.reserved, 0u);
            keep(fields);
            size = fields.getSize();
            fixedPart = 140;
        } else if (expected["kind"] == "keypair") {
            auto record = recordOf<TRVASNKeyPairRecord>(file, der);
            const FileDBKeyPairRecordFields fields = throughASlot(FileDBKeyPairRecordFields(nullptr, *record, 1));
            keys = {{"subjectPublicKeyInfo", hexOf(fields.subjectPublicKeyInfoKey)}};
            keep(fields);
            size = fields.getSize();
            fixedPart = 40;
        } else {
            auto record = recordOf<TRVASNCRLRecord>(file, der);
            const FileDBCRLRecordFields fields = throughASlot(FileDBCRLRecordFields(nullptr, *record, 1));
            keys = {{"signature", hexOf(fields.signatureKey)},
                    {"unsignedCRL", hexOf(fields.unsignedCRLKey)},
                    {"issuerName", hexOf(fields.issuerNameKey)}};
            keep(fields);
            size = fields.getSize();
            fixedPart = 88;
        }
        EXPECT_EQ(common.status, 1u) << file;
        EXPECT_EQ(common.recordID, std::stoul(expected["recordID"])) << file;
        EXPECT_EQ(hexOf(common.label), expected["label"]) << file;
        // The stored DER must equal the file byte for byte, so decoding a record and encoding it
        // again may not change it.
        EXPECT_EQ(hexOf(common.recordDER), fixture::toHex(der)) << file;
        EXPECT_EQ(size, fixedPart + derLength + labelLength) << file;
        // The names in keys must match those in the fixture text, as they are used to look up the
        // expected digests.
        for (const auto& key : keys)
            EXPECT_EQ(key.second, expected[key.first]) << file << " " << key.first;
    }
}

// An insert's subject key and a lookup's name key share one kept digest:
// whichever name was digested before, each answer is its own name's.
TEST(RecordFields, SubjectKeysWhateverNameWasDigestedBefore)
{
    const std::vector<ExpectedFields> all = expectedFields();
    std::vector<std::unique_ptr<TRVASNKeyRecord>> records;
    std::vector<std::string> subjects;
    for (const ExpectedFields& expected : all)
        if (expected["kind"] == "key") {
            const fixture::Bytes der = fixture::readBytes(fixture::path("records/" + expected["file"]));
            records.push_back(recordOf<TRVASNKeyRecord>(expected["file"], der));
            subjects.push_back(expected["subjectName"]);
        }
    ASSERT_EQ(records.size(), 2u);
    // With equal subjects, a digest wrongly kept from the other name would go unnoticed.
    ASSERT_NE(subjects[0], subjects[1]);
    // Asks for the key as a lookup does. The digest object is passed by reference so that what it
    // keeps carries over from one call to the next.
    const auto nameKey = [&](size_t i, FileDBDigest& digest) {
        return hexOf(FileDBKeyTable::multiKeyOf(TRVDBManager::KEY_SUBJECT_NAME,
                                                records[i]->getCertificate().tbsCertificate.subject, digest));
    };
    // Covers all four orders, each with a fresh digest object. With before 0 and inserted 1, name
    // 0 is digested first, the insert must then give subject 1, and the lookup after it must give
    // subject 0 again. When both are equal, the insert meets the name just digested.
    for (size_t before : {0, 1})
        for (size_t inserted : {0, 1}) {
            FileDBDigest digest(nullptr);
            EXPECT_EQ(nameKey(before, digest), subjects[before]);
            const FileDBKeyRecordFields fields(digest, *records[inserted], 1, 0);
            EXPECT_EQ(hexOf(fields.subjectNameKey), subjects[inserted]) << before << inserted;
            EXPECT_EQ(nameKey(1 - inserted, digest), subjects[1 - inserted]) << before << inserted;
        }
}

// A key record whose entry is a key pair has no certificate to index.
TEST(RecordFields, KeyRecordWithoutACertificate)
{
    const fixture::Bytes der = fixture::readBytes(fixture::path("records/keypairrecord.der"));
    // Decoding happens outside errorOf because it is expected to succeed; the refusal must come
    // from building the fields.
    auto record = recordOf<TRVASNKeyRecord>("keypairrecord.der", der);
    EXPECT_EQ(tablecase::errorOf([&] { FileDBKeyRecordFields fields(nullptr, *record, 1, 0); }), ASN_WRONG_TYPE);
}

}  // namespace

namespace {

// The keys an insert stores are the ones a lookup asks with: each the
// digest of its part encoded alone.  A version 1 certificate whose issuer
// and serial number need two length octets, and a version 3 one.
TEST(RecordFields, CertificateKeysAreThoseOfThePartsEncodedAlone)
{
    x509_certificate v1;
    const fixture::Bytes der = fixture::readBytes(fixture::path("dbfile/cert-v1-long-names.der"));
    TRVASNUtility::setDEREncoding(r_buffer_t(der.data(), der.size()), v1);
    const fixture::Bytes recordDER = fixture::readBytes(fixture::path("records/keyrecord-cert.der"));
    auto record = recordOf<TRVASNKeyRecord>("keyrecord-cert.der", recordDER);
    // Both certificates are reached by pointer, so v1 and record have to outlive the loop.
    for (const x509_certificate* certificate : {&v1, &record->getCertificate()}) {
        const TBSCertificate& tbs = certificate->tbsCertificate;
        IssuerAndSerialNumber issuerAndSerial;
        // A certificate holds the serial number ahead of the issuer with another field between
        // them, so no run of its bytes is this structure. It has to be assembled before it can be
        // digested.
        TRVASNUtility::getIssuerAndSerialNumber(tbs.issuer, tbs.serialNumber, issuerAndSerial);
        const FileDBCertificateKeys keys(*certificate, nullptr);
        // The expected side encodes and digests each part separately, which shows whether the keys
        // made from the whole certificate cover exactly the same bytes, tag and length octets
        // included.
        EXPECT_EQ(keys.signature, TRVDBUtility::getSHA1Digest(certificate->signature, nullptr));
        EXPECT_EQ(keys.unsignedCertificate, TRVDBUtility::getSHA1Digest(tbs, nullptr));
        EXPECT_EQ(keys.subjectName, TRVDBUtility::getSHA1Digest(tbs.subject, nullptr));
        EXPECT_EQ(keys.subjectPublicKeyInfo, TRVDBUtility::getSHA1Digest(tbs.subjectPublicKeyInfo, nullptr));
        EXPECT_EQ(keys.issuerAndSerialNumber, TRVDBUtility::getSHA1Digest(issuerAndSerial, nullptr));
    }
}

}  // namespace
