// The builders of key, request and CRL records: each record is compared
// with DER put together here by hand from the fixture parts, so the layout
// (entry tag, record ID 0, VisibleString label, flag bits, no user fields)
// does not rest on the record types' own encoder.  The request builders
// put openssl's requests together again from their parts.
#include "derbuild.h"
#include "kmtest.h"
#include "certificatelist.h"
#include "certificationrequest.h"
#include "trvbuffer.h"
#include "trvasncrlrecord.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvkmrequest.h"
#include "x509_certificate.h"

using namespace kmtest;

namespace {

using trvtest::cat;
using trvtest::tlv;

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

const Bytes kRecordIDZero = {0x02, 0x01, 0x00};

Bytes visibleLabel(const std::string& text)
{
    return tlv(0x1A, Bytes(text.begin(), text.end()));
}

template <class T>
std::unique_ptr<T> decoded(const Bytes& der)
{
    std::unique_ptr<T> object(new T);
    decode(der, *object);
    return object;
}

// A label as the library makes them (asn_objects are not copied).
struct Label : TRVASNLabelString {
    explicit Label(const char* text) { KMCMS_ConvertToTRVASNLabelString(text, *this); }
};

// Flags value and its named-bit DER, trailing zero bits dropped.
struct FlagCase {
    unsigned char trusted;
    unsigned char isDefault;
    Bytes der;
};

const FlagCase kFlagCases[] = {
    {0, 0, {0x03, 0x01, 0x00}},
    {1, 0, {0x03, 0x02, 0x07, 0x80}},
    {0, 1, {0x03, 0x02, 0x06, 0x40}},
    {0x80, 0xFF, {0x03, 0x02, 0x06, 0xC0}},  // any non-zero byte is true
};

// A record object that already held another record: ID 7 and user fields.
template <class Record>
void dirty(Record& record, const Bytes& der)
{
    decode(der, record);
    ASSERT_EQ(record.recordID.set_value(7L), 0);
}

TEST(RecordBuilders, KeyRecordsOfBothKinds)
{
    const Bytes cert = data("cert.der");
    const Bytes epki = data("md2des.epki");
    const auto certificate = decoded<x509_certificate>(cert);
    const auto key = decoded<EncryptedPrivateKeyInfo>(epki);
    for (const FlagCase& c : kFlagCases) {
        TRVASNKeyRecord alone;
        KMCMS_BuildKeyRecord(*certificate, Label("server cert"), alone, c.trusted, c.isDefault);
        EXPECT_EQ(derOf(alone), tlv(0x30, cat({kRecordIDZero, tlv(0xA1, cert), visibleLabel("server cert"), c.der})));

        TRVASNKeyRecord withKey;
        KMCMS_BuildKeyRecord(*certificate, *key, Label("me"), withKey, c.trusted, c.isDefault);
        EXPECT_EQ(derOf(withKey),
                  tlv(0x30, cat({kRecordIDZero, tlv(0xA2, tlv(0x30, cat({cert, epki}))), visibleLabel("me"), c.der})));
        EXPECT_EQ(KMCMS_GetIsTrusted(withKey), c.trusted != 0);
        EXPECT_EQ(KMCMS_GetIsDefault(withKey), c.isDefault != 0);
    }
}

TEST(RecordBuilders, KeyPairAndCRLRecords)
{
    const Bytes req = data("req.der");
    const Bytes epki = data("md2des.epki");
    const Bytes crl = data("crl.der");
    TRVASNKeyPairRecord pair;
    KMCMS_BuildKeyPairRecord(*decoded<CertificationRequest>(req), *decoded<EncryptedPrivateKeyInfo>(epki),
                             Label("pending"), pair);
    const Bytes pairDer = tlv(0x30, cat({kRecordIDZero, tlv(0xA0, tlv(0x30, cat({req, epki}))),
                                         visibleLabel("pending"), {0x03, 0x01, 0x00}}));
    EXPECT_EQ(derOf(pair), pairDer);

    TRVASNCRLRecord record;
    KMCMS_BuildCRLRecord(*decoded<CertificateList>(crl), Label("ca crl"), record);
    const Bytes crlDer = tlv(0x30, cat({kRecordIDZero, crl, visibleLabel("ca crl")}));
    EXPECT_EQ(derOf(record), crlDer);

    // Built into objects that held records with another ID and user fields.
    const Bytes userFields = tlv(0x30, tlv(0x30, cat({tlv(0x06, {0x2A, 0x03}), tlv(0x04, {0x01})})));
    TRVASNKeyPairRecord reused;
    const Bytes old = tlv(0x30, cat({kRecordIDZero, tlv(0xA0, tlv(0x30, cat({req, epki}))), visibleLabel("old"),
                         {0x03, 0x02, 0x07, 0x80}, userFields}));
    dirty(reused, old);
    ASSERT_TRUE(reused.userFields.is_present());
    KMCMS_BuildKeyPairRecord(*decoded<CertificationRequest>(req), *decoded<EncryptedPrivateKeyInfo>(epki),
                             Label("pending"), reused);
    EXPECT_EQ(derOf(reused), pairDer);

    TRVASNCRLRecord reusedCRL;
    dirty(reusedCRL, tlv(0x30, cat({kRecordIDZero, crl, visibleLabel("old"), userFields})));
    KMCMS_BuildCRLRecord(*decoded<CertificateList>(crl), Label("ca crl"), reusedCRL);
    EXPECT_EQ(derOf(reusedCRL), crlDer);
}

TEST(RecordBuilders, AnEmptyPartRaisesTheRuntimeCode)
{
    const auto key = decoded<EncryptedPrivateKeyInfo>(data("md2des.epki"));
    x509_certificate empty;
    TRVASNKeyRecord record;
    try {
        KMCMS_BuildKeyRecord(empty, *key, Label("x"), record, 0, 0);
        ADD_FAILURE() << "an empty certificate was copied";
    } catch (const TRVASNException& failure) {
        EXPECT_GE(failure.getError(), 0x04E80001);
        EXPECT_LE(failure.getError(), 0x04E8001A);
    }
}

// Requests of openssl without and with attributes, rebuilt from their parts.
TEST(RequestBuilders, OpensslRequestsFromTheirParts)
{
    for (const char* file : {"req.der", "req-attr.der"}) {
        const Bytes der = data(file);
        const auto original = decoded<CertificationRequest>(der);
        const CertificationRequestInfo& parts = original->certificationRequestInfo;
        const Bytes attributes = derOf(parts.attributes);
        // None is given as an empty buffer.
        const TRVBuffer given = attributes == Bytes({0xA0, 0x00})
                                    ? TRVBuffer()
                                    : TRVBuffer(unsigned(attributes.size()), attributes.data());
        CertificationRequestInfo info;
        KMCMS_BuildCertificationRequestInfo(parts.subject, parts.subjectPKInfo, given, info);
        EXPECT_EQ(derOf(info), derOf(parts)) << file;
        CertificationRequest request;
        KMCMS_BuildCertificationRequest(info, original->signatureAlgorithm, original->signature, request);
        EXPECT_EQ(derOf(request), der) << file;
    }
}

}  // namespace
