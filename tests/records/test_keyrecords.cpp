// Key-database records built from the openssl-made fixtures against the
// encodings make-records.py writes by hand, read back, and their accessors.
#include "recordtest.h"
#include "trvasncrlrecord.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

// Selecting comes first, so the text goes into the alternative that will be encoded. Any value
// other than PRINTABLE takes the visible branch. The ASSERT macros return from this helper alone:
// after a failure here the calling test runs on, and the byte comparison at its end fails as well.
void setLabel(TRVASNLabelString& label, int alternative, const char* text)
{
    ASSERT_EQ(label.select(alternative), 0);
    if (alternative == TRVASNLabelString::PRINTABLE)
        ASSERT_EQ(label.printableLabel.set_value_printable(text), 0);
    else
        ASSERT_EQ(label.visibleLabel.set_value_visible(text), 0);
}

// Takes the base class so that key records and key pair records can share it. The entry is left to
// the caller, who must select and fill it separately; the order does not matter, because nothing
// is encoded until derOf runs.
void setCommon(TRVASNEntryRecord& record, long id, int labelKind, const char* label, long flags)
{
    ASSERT_EQ(record.recordID.set_value(id), 0);
    setLabel(record.label, labelKind, label);
    ASSERT_EQ(record.flags.set_value(flags), 0);
}

TEST(KeyRecords, CertificateWithKeyEncodesAsExpected)
{
    TRVASNKeyRecord record;
    // The alternative is selected before the two loads, which write straight into the value held
    // by that alternative.
    ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
    load("x509/v3.der", record.entry.certificateWithPrivateKey->value().certificate);
    load("x509/key-pkcs8-enc.der", record.entry.certificateWithPrivateKey->value().privateKeyInfo);
    // DEFAULT_KEY is the value 2 on the wire: the StoredRecords row for this same file expects
    // flags 2.
    setCommon(record, 7, TRVASNLabelString::PRINTABLE, "Leaf key", TRVASNKeyRecordFlags::DEFAULT_KEY);
    // Both sides are turned into hex so that a mismatch prints as readable DER instead of a list
    // of byte values.
    EXPECT_EQ(fixture::toHex(derOf(record)),
              fixture::toHex(fixture::readBytes(fixture::path("records/keyrecord-certkey.der"))));
}

TEST(KeyRecords, CertificateOnlyWithVisibleLabelEncodesAsExpected)
{
    // This record differs from the one above in three choices at once: a bare certificate as
    // entry, a VisibleString label, which can hold the '@' that PrintableString excludes, and the
    // TRUSTED flag, read back as 1 in the StoredRecords row.
    TRVASNKeyRecord record;
    ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
    load("x509/ca.der", record.entry.certificate.value());
    setCommon(record, 1, TRVASNLabelString::VISIBLE, "ca@example", TRVASNKeyRecordFlags::TRUSTED);
    EXPECT_EQ(derOf(record), fixture::readBytes(fixture::path("records/keyrecord-cert.der")));
}

TEST(KeyRecords, KeyPairRecordEncodesAsExpected)
{
    TRVASNKeyPairRecord record;
    // The key pair record uses the same entry enumeration as the key record, which is why its file
    // can also be read as a TRVASNKeyRecord further down.
    ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::KEY_PAIR), 0);
    load("x509/req-attrs.der", record.entry.keyPair->value().certificationRequest);
    load("x509/key-pkcs8-enc.der", record.entry.keyPair->value().privateKeyInfo);
    setCommon(record, 2, TRVASNLabelString::PRINTABLE, "Leaf key", 0);
    EXPECT_EQ(derOf(record), fixture::readBytes(fixture::path("records/keypairrecord.der")));
}

TEST(KeyRecords, CRLRecordEncodesAsExpected)
{
    TRVASNCRLRecord record;
    // A CRL record gets no entry and no flags, so setCommon is not used. The id 4096 is 0x1000 and
    // needs two content bytes, 02 02 10 00, which covers an INTEGER longer than one byte.
    ASSERT_EQ(record.recordID.set_value(4096L), 0);
    load("x509/crl.der", record.crl);
    setLabel(record.label, TRVASNLabelString::PRINTABLE, "Leaf key");
    EXPECT_EQ(derOf(record), fixture::readBytes(fixture::path("records/crlrecord.der")));
}

// Every stored record reads back with its fields and writes the same bytes.
struct Stored {
    const char* file;
    int alternative;   // -1: a CRL record
    long id;
    const char* label;
    // Compared for key records alone; the 0 in the CRL row is a filler.
    long flags;
    // Expected number of user fields; 0 also stands for a record that carries no list at all.
    int userFields;
};

class StoredRecords : public ::testing::TestWithParam<Stored> {};

// Decodes the file into the record type the row asks for, compares the fields, then encodes the
// decoded object again. The last step catches anything the field checks do not look at, such as an
// optional element dropped or added on the way through.
TEST_P(StoredRecords, ReadBackAndWrittenUnchanged)
{
    const Stored& s = GetParam();
    const Bytes der = fixture::readBytes(fixture::path(std::string("records/") + s.file));
    ASSERT_FALSE(der.empty());
    // Starts at a value that no row uses, so an id left unset by get_value cannot pass the
    // comparison at the end.
    long id = -1;
    if (s.alternative < 0) {
        TRVASNCRLRecord record;
        decode(der, record);
        ASSERT_EQ(record.recordID.get_value(id), 0);
        EXPECT_EQ(TRVASNUtility::getAsString(record.label), TRVString(s.label));
        EXPECT_EQ(record.userFields.get_child_count(), s.userFields);
        EXPECT_EQ(derOf(record), der);
    } else {
        TRVASNKeyRecord record;   // the request table's rows have the same layout
        decode(der, record);
        ASSERT_EQ(record.recordID.get_value(id), 0);
        EXPECT_EQ(record.entry.selected(), s.alternative);
        EXPECT_EQ(TRVASNUtility::getAsString(record.label), TRVString(s.label));
        // Again a start value outside the table, to tell a flags field that was read as 0 from one
        // that was not written to.
        long flags = -1;
        EXPECT_EQ(record.flags.get_value(flags), 0);
        EXPECT_EQ(flags, s.flags);
        EXPECT_EQ(record.userFields.get_child_count(), s.userFields);
        EXPECT_EQ(derOf(record), der);
    }
    // Shared by both branches; a failed ASSERT in either one has already left the test before this
    // point.
    EXPECT_EQ(id, s.id);
}

// The ids cover one-byte and two-byte integers: 300 is 0x012C, stored as 02 02 01 2C. Flags 3 is
// TRUSTED and DEFAULT_KEY together, 1 | 2. The generator derives the test name from the file name,
// so two rows must not share a file, since gtest needs distinct names within a suite.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredRecords,
    ::testing::Values(Stored{"keyrecord-certkey.der", TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY, 7, "Leaf key", 2, 0},
                      Stored{"keyrecord-cert.der", TRVASNKeyRecordEntry::CERTIFICATE, 1, "ca@example", 1, 0},
                      Stored{"keyrecord-user.der", TRVASNKeyRecordEntry::CERTIFICATE, 300, "Leaf key", 3, 1},
                      Stored{"keypairrecord.der", TRVASNKeyRecordEntry::KEY_PAIR, 2, "Leaf key", 0, 0},
                      Stored{"crlrecord.der", -1, 4096, "Leaf key", 0, 0}),
    [](const ::testing::TestParamInfo<Stored>& info) { return fixture::testName(info.param.file); });

TEST(KeyRecords, VisibleLabelIsReadIntoTheSecondAlternative)
{
    TRVASNKeyRecord record;
    load("records/keyrecord-cert.der", record);
    // The text comparison in StoredRecords would pass for either string type, so the chosen
    // alternative is checked on its own here.
    EXPECT_EQ(record.label.selected(), TRVASNLabelString::VISIBLE);
}

TEST(KeyRecords, UserFieldIsCarried)
{
    TRVASNKeyRecord record;
    load("records/keyrecord-user.der", record);
    ASSERT_EQ(record.userFields.get_child_count(), 1);
    static const unsigned long type[] = {1, 3, 6, 1, 4, 1, 99999, 1};
    // The second argument is the number of arcs in the array and has to change along with it; a
    // result of 1 means equal.
    EXPECT_EQ(record.userFields[0]->type.is_equal(type, 8), 1);
    // 0c is the UTF8String tag, 04 the length, and 6e 6f 74 65 spells "note". The value is encoded
    // together with its own tag, not as bare contents.
    EXPECT_EQ(fixture::toHex(derOf(record.userFields[0]->value)), "0c046e6f7465");
}

TEST(KeyRecords, NoUserFieldsAndAnEmptyListBothWriteFourElements)
{
    TRVASNKeyRecord record;
    load("records/keyrecord-cert.der", record);
    const Bytes without = derOf(record);
    // Adding and deleting one element leaves a list that has been touched but holds nothing. It
    // has to encode like a list that was never there; an empty SEQUENCE written in its place would
    // add bytes and change the outer length.
    record.userFields.add_element();
    record.userFields.delete_element(0);
    EXPECT_EQ(derOf(record), without);
}

TEST(KeyRecords, AccessorsFollowTheEntry)
{
    TRVASNKeyRecord withKey, certOnly, keyPairAsKey;
    load("records/keyrecord-certkey.der", withKey);
    load("records/keyrecord-cert.der", certOnly);
    // Reading a key pair file as a key record succeeds because the layouts agree. The result is a
    // record whose entry holds no certificate, which the failing calls below need.
    load("records/keypairrecord.der", keyPairAsKey);

    EXPECT_EQ(derOf(withKey.getCertificate()), fixture::readBytes(fixture::path("x509/v3.der")));
    ASSERT_NE(withKey.getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(derOf(*withKey.getEncryptedPrivateKeyInfo()),
              fixture::readBytes(fixture::path("x509/key-pkcs8-enc.der")));
    // Comparing addresses shows that the accessor hands out the member inside the entry and not a
    // copy, so changes made through it reach the record.
    EXPECT_EQ(&withKey.getCertificate(), &withKey.entry.certificateWithPrivateKey->value().certificate);

    EXPECT_EQ(derOf(certOnly.getCertificate()), fixture::readBytes(fixture::path("x509/ca.der")));
    // A certificate without a key is a normal state and gives a null pointer, whereas an entry of
    // the wrong kind raises an error below. Callers have to handle both.
    EXPECT_EQ(certOnly.getEncryptedPrivateKeyInfo(), nullptr);

    // Two ways to have no matching entry are covered: another alternative is selected, or the
    // record is new and nothing has been selected yet. Both report the same code, file and empty
    // message.
    for (const Raised& r : {raised([&] { keyPairAsKey.getCertificate(); }),
                            raised([&] { keyPairAsKey.getEncryptedPrivateKeyInfo(); }),
                            raised([] { TRVASNKeyRecord().getCertificate(); }),
                            raised([] { TRVASNKeyPairRecord().getKeyPair(); })}) {
        EXPECT_EQ(r.code, ASN_WRONG_TYPE);
        EXPECT_EQ(r.file, "trvcms/src/trvasnobject");
        EXPECT_EQ(r.message, "");
    }

    TRVASNKeyPairRecord pair;
    load("records/keypairrecord.der", pair);
    EXPECT_EQ(derOf(pair.getKeyPair().certificationRequest),
              fixture::readBytes(fixture::path("x509/req-attrs.der")));
    // Goes through a const reference so that the const form of getKeyPair is used, and expects the
    // same object, not a copy.
    const TRVASNKeyPairRecord& constPair = pair;
    EXPECT_EQ(&constPair.getKeyPair(), &pair.entry.keyPair->value());
}

TEST(KeyRecords, EntryWithAnotherTagFailsToRead)
{
    Bytes der = fixture::readBytes(fixture::path("records/keyrecord-cert.der"));
    // 30 82 03 A6 02 01 01 A1 ...: make the entry [3].
    ASSERT_EQ(der[7], 0xA1);
    // Just the tag changes, from [1] to [3]; all lengths stay valid. The read therefore fails
    // because no alternative has tag 3, not because the data is malformed.
    der[7] = 0xA3;
    TRVASNKeyRecord record;
    EXPECT_EQ(raised([&] { decode(der, record); }).code, ASN_WRONG_TYPE);
}

// The entry as the tags number it, every alternative made up front: what
// any entry's read must accept and refuse, whatever order it tries its
// alternatives in.
class ByTagEntry : public asn_choice {
public:
    asn_explicit<TRVASNKeyPair, 0> keyPair;
    asn_explicit<x509_certificate, 1> certificate;
    asn_explicit<TRVASNCertificateWithPrivateKey, 2> certificateWithPrivateKey;

    ByTagEntry()
    {
        // The order of registration matters: selected() yields the position in this list, and here
        // position equals tag number, 0 to 2. sameTag relies on that, so a reordering would break
        // the comparison.
        asn_register_members(*this, keyPair, certificate, certificateWithPrivateKey);
    }
};

// The read's code, the tag chosen and the bytes written back.
template <class Entry>
std::string readOutcome(Entry& entry, const Bytes& der, int tagOfSelected(int))
{
    // The view is made afresh for each call, and its length after the read becomes part of the
    // outcome. Two entries agree only if they also leave the same number of bytes.
    r_buffer_t view(der.data(), der.size());
    const int rc = entry.read(view);
    std::string outcome = std::to_string(rc);
    if (rc == 0) {
        outcome += " [" + std::to_string(tagOfSelected(entry.selected())) + "] " + std::to_string(view.length);
        // Some altered input can be read but not written again. Catching the exception turns its
        // code into text after a '!', so both entries must fail alike and the loop over the
        // variants goes on. A successful outcome looks like "0 [1] 0 a1...".
        try {
            outcome += " " + fixture::toHex(derOf(entry));
        } catch (const TRVException& failure) {
            outcome += " !" + std::to_string(failure.getError());
        }
    }
    return outcome;
}

// Translates the entry's own numbering of alternatives into tag numbers, so that its outcome text
// can be compared with that of ByTagEntry. A value outside the three gives -1, which matches no
// tag.
int entryTag(int selected)
{
    switch (selected) {
    case TRVASNKeyRecordEntry::CERTIFICATE: return 1;
    case TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY: return 2;
    case TRVASNKeyRecordEntry::KEY_PAIR: return 0;
    default: return -1;
    }
}

int sameTag(int selected)
{
    return selected;
}

// Every stored entry, cut short at each length and with each byte changed,
// reads into the entry exactly as into the tag-ordered one.
TEST(KeyRecords, EntryReadsAsTheTagOrderedChoice)
{
    for (const char* file : {"keyrecord-certkey.der", "keyrecord-cert.der", "keyrecord-user.der", "keypairrecord.der"}) {
        TRVASNKeyRecord record;
        load(std::string("records/") + file, record);
        const Bytes entry = derOf(record.entry);
        std::vector<Bytes> variants;
        // Runs up to and including the full size, so the first variant is empty and the last is
        // the unchanged entry.
        for (size_t cut = 0; cut <= entry.size(); ++cut)
            variants.emplace_back(entry.begin(), entry.begin() + long(cut));
        // Changes one byte per variant, once in its lowest bit and once in all bits. With the cuts
        // this makes 3n + 1 variants for an entry of n bytes, for example 31 for n = 10.
        for (size_t i = 0; i < entry.size(); ++i)
            for (unsigned char change : {0x01, 0xFF}) {
                variants.push_back(entry);
                variants.back()[i] ^= change;
            }
        int accepted = 0;
        for (const Bytes& variant : variants) {
            // New objects for each variant keep a selection or value left by an earlier read from
            // influencing the next one.
            TRVASNKeyRecordEntry ours;
            ByTagEntry byTag;
            const std::string outcome = readOutcome(ours, variant, entryTag);
            ASSERT_EQ(outcome, readOutcome(byTag, variant, sameTag)) << file << " " << fixture::toHex(variant);
            // Counts successful reads: their text starts with the code 0 and a space, while a
            // failed read gives a code with nothing after it.
            accepted += outcome.compare(0, 2, "0 ") == 0;
        }
        // The uncut entry accounts for one success. Asking for more makes sure that some altered
        // entries were accepted too, so the comparison covered more than error codes.
        EXPECT_GT(accepted, 1) << file;
    }
}

TEST(KeyRecords, TypeNames)
{
    // The names are fixed strings and do not simply follow the class names: the certificate with
    // key, for one, reports the short form "CertWithPrivKey".
    EXPECT_STREQ(TRVASNKeyRecord().get_type_name(), "KeyRecord");
    EXPECT_STREQ(TRVASNKeyPairRecord().get_type_name(), "KeyPairRecord");
    EXPECT_STREQ(TRVASNCRLRecord().get_type_name(), "CRLRecord");
    EXPECT_STREQ(TRVASNKeyRecordEntry().get_type_name(), "KeyRecordEntry");
    EXPECT_STREQ(TRVASNKeyPair().get_type_name(), "KeyPair");
    EXPECT_STREQ(TRVASNCertificateWithPrivateKey().get_type_name(), "CertWithPrivKey");
    EXPECT_STREQ(TRVASNLabelString().get_type_name(), "LabelString");
    EXPECT_STREQ(TRVASNKeyRecordFlags().get_type_name(), "KeyRecordFlags");
    EXPECT_STREQ(TRVASNUserField().get_type_name(), "UserField");
    EXPECT_STREQ(TRVASNUserFields().get_type_name(), "UserFields");
}

TEST(KeyRecords, SensitiveRecordMakesItsMembersSensitive)
{
    // The argument goes to the record's constructor, which has to pass it on to its members. The
    // last check shows that a record made without it has ordinary members, so the first two cannot
    // pass by default.
    TRVASNKeyRecord record(ASN_SENSITIVE);
    EXPECT_EQ(record.recordID.get_security(), ASN_SENSITIVE);
    EXPECT_EQ(record.label.get_security(), ASN_SENSITIVE);
    EXPECT_EQ(TRVASNKeyRecord().recordID.get_security(), ASN_ORDINARY);
}

}  // namespace
