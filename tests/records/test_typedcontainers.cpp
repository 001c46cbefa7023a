// The five concrete containers with real elements: certificates and CRLs
// copied out of a PKCS #7 chain, and the three kinds of key-database rows.
#include "recordtest.h"
#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnsigneddata.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace recordtest;


TEST(TypedContainers, CertificatesCopiedFromAChainKeepTheirOrder)
{
    TRVASNSignedDataContentInfo info;
    load("x509/p7-certs.der", info);
    TRVASNSignedData signedData;
    // The content info leaves its content as an open type, so it is encoded once more and decoded
    // into the typed structure to reach the certificates.
    decode(derOf(info.content->anyContent), signedData);
    const x509_certificates& certs = signedData.certificates.value();

    TRVASNCertificateContainer chain(OWNERSHIP_OWNED);
    for (int i = 0; i < certs.get_child_count(); ++i) {
        // The unique_ptr keeps the copy until push_back has answered 1. A failing ASSERT_EQ
        // returns from the test and then still frees it; releasing earlier would leak, and not
        // releasing would delete the element twice.
        std::unique_ptr<x509_certificate> copy(new x509_certificate);
        copyASNObject(*copy, *certs[i]);
        ASSERT_EQ(chain.push_back(copy.get()), 1);
        copy.release();
    }
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(derOf(*chain[0]), fixture::readBytes(fixture::path("x509/ca.der")));
    EXPECT_EQ(derOf(*chain[1]), fixture::readBytes(fixture::path("x509/v3.der")));
    const TRVASNCertificateContainer& view = chain;
    // The container holds indexes 0 and 1, so 2 is just past the end; reading it through the const
    // view answers null.
    EXPECT_EQ(view[2], nullptr);

    // A referring container over the same certificates deletes nothing.
    TRVASNCertificateContainer refs(OWNERSHIP_NOT_OWNED);
    // The elements go in reversed, and refs[0] is the very pointer chain[1], not a copy. The chain
    // is declared first and thus outlives this container.
    refs.push_back(chain[1]);
    refs.push_back(chain[0]);
    EXPECT_EQ(refs[0], chain[1]);
}

TEST(TypedContainers, RecordsAndCRLs)
{
    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    TRVASNKeyPairRecordContainer requests(OWNERSHIP_OWNED);
    TRVASNCRLRecordContainer crlRecords(OWNERSHIP_OWNED);
    TRVASNCRLContainer crls(OWNERSHIP_OWNED);

    // Each record is handed to the owning container while still empty and filled afterwards
    // through the same pointer. The container therefore already owns it if load fails.
    for (const char* file : {"records/keyrecord-certkey.der", "records/keyrecord-cert.der"}) {
        TRVASNKeyRecord* record = new TRVASNKeyRecord;
        ASSERT_EQ(keys.push_back(record), 1);
        load(file, *record);
    }
    TRVASNKeyPairRecord* request = new TRVASNKeyPairRecord;
    requests.push_back(request);
    load("records/keypairrecord.der", *request);
    TRVASNCRLRecord* crlRecord = new TRVASNCRLRecord;
    crlRecords.push_back(crlRecord);
    load("records/crlrecord.der", *crlRecord);
    CertificateList* crl = new CertificateList;
    crls.push_back(crl);
    load("x509/crl.der", *crl);

    EXPECT_EQ(keys.size(), 2u);
    // The row order follows the file list: the first record carries an encrypted private key, the
    // second only a certificate.
    EXPECT_NE(keys[0]->getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(keys[1]->getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(derOf(requests[0]->getKeyPair().certificationRequest),
              fixture::readBytes(fixture::path("x509/req-attrs.der")));
    // The CRL inside the database row must encode the same as the one loaded from its own file.
    EXPECT_EQ(derOf(crlRecords[0]->crl), derOf(*crls[0]));

    // Draining hands the rows to the caller.
    std::unique_ptr<asn_object> first(keys.pop_front());
    // The popped row is the one with the private key. It arrives as a plain asn_object, hence the
    // cast, and the test now has to delete it.
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(static_cast<TRVASNKeyRecord*>(first.get())->getEncryptedPrivateKeyInfo() != nullptr, true);
}

}  // namespace
