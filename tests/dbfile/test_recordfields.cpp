// The three slot layouts, against slots that make-fixtures.py wrote with
// its own code: each is read field by field and written back to the same
// bytes, and its size is the sum of its fields.
#include "filedbbinaryfile.h"
#include "filedbbuffer.h"
#include "filedbrecordfields.h"
#include "tablecase.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

using tablecase::READONLY;
using tablecase::UPDATE;

namespace {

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

template <class Fields>
void expectCommonAndRoundTrip(const Fields& fields, FileDBBuffer& fromFixture, uint32_t fixedPart)
{
    EXPECT_EQ(fields.status, 1u);
    EXPECT_EQ(fields.recordID, 7u);
    EXPECT_EQ(fields.recordDER, TRVBuffer(5, reinterpret_cast<const unsigned char*>("\x30\x03\x02\x01\x07")));
    EXPECT_EQ(fields.label, TRVBuffer(8, reinterpret_cast<const unsigned char*>("my label")));
    EXPECT_EQ(fields.getSize(), fixedPart + 5 + 8);
    FileDBBuffer written(5000);
    EXPECT_EQ(fields.toBuffer(written), fields.getSize());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.bytes()), 5000),
              std::string(reinterpret_cast<const char*>(fromFixture.bytes()), 5000));
}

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

// A key slot of exactly its length fits; one byte more of DER does not.
TEST(RecordFields, KeySlotThatFillsItsLengthExactly)
{
    FileDBKeyRecordFields fields;
    fields.status = 1;
    const std::string der(4860, 'd');
    fields.recordDER = TRVBuffer(4860, reinterpret_cast<const unsigned char*>(der.data()));
    for (TRVBuffer* key : {&fields.signatureKey, &fields.unsignedCertificateKey, &fields.subjectNameKey,
                           &fields.subjectPublicKeyInfoKey, &fields.issuerAndSerialNumberKey})
        *key = sha1("k");
    EXPECT_EQ(fields.getSize(), 5000u);
    FileDBBuffer slot(5000);
    EXPECT_EQ(fields.toBuffer(slot), 5000u);
    const std::string more(4861, 'd');
    fields.recordDER = TRVBuffer(4861, reinterpret_cast<const unsigned char*>(more.data()));
    EXPECT_EQ(fields.getSize(), 5001u);
    EXPECT_EQ(tablecase::errorOf([&] { fields.toBuffer(slot); }), TRV_ERR_INVALID_ARGUMENT);
}

// A slot whose DER length word runs past the slot is refused.
TEST(RecordFields, LengthPastTheSlotIsRefused)
{
    auto slot = slotOf("key-slot.bin");
    slot->bytes()[8] = 0x7F;
    EXPECT_EQ(tablecase::errorOf([&] { FileDBKeyRecordFields fields(*slot); }), TRV_ERR_INVALID_ARGUMENT);
}

}  // namespace
