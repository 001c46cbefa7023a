// Whether a label is taken: by a key record always, by a pending request
// only when the request file was there when the database was opened.
#include "requesttest.h"

#include "certificationrequest.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvdbmanager.h"
#include "x509_certificate.h"

#include <unistd.h>

using namespace requesttest;

namespace {

class LabelUsed : public OnTheFileStore {
protected:
    // Stores a certificate under "cert" and a pending request under "pending".
    void storeBoth()
    {
        KMCMSDBEntryHold hold(handle);
        TRVDBManager* manager = hold.manager();
        ASSERT_NE(manager, nullptr);
        TRVASNKeyRecord key;
        KMCMS_BuildKeyRecord(*decoded<x509_certificate>(data("cert.der")), Label("cert"), key, 1, 0);
        manager->insertKey(key);
        TRVASNKeyPairRecord pair;
        KMCMS_BuildKeyPairRecord(*decoded<CertificationRequest>(data("req.der")),
                                 *decoded<EncryptedPrivateKeyInfo>(data("md2des.epki")), Label("pending"), pair);
        manager->enableKeyPair();
        manager->insertKeyPair(pair);
    }

    unsigned char used(const char* label)
    {
        KMCMSDBEntryHold hold(handle);
        return KMCMS_IsKeyLabelUsed(hold.entry(), label);
    }
};

TEST_F(LabelUsed, KeyRecordsAndPendingRequests)
{
    storeBoth();
    reopen();
    EXPECT_EQ(used("cert"), 1);
    EXPECT_EQ(used("pending"), 1);
    EXPECT_EQ(used("other"), 0);
    EXPECT_EQ(used("Cert"), 0);
    EXPECT_EQ(used(nullptr), 0);
    EXPECT_EQ(KMCMS_IsKeyLabelUsed(nullptr, "cert"), 0);
}

TEST_F(LabelUsed, PendingRequestsCountOnlyWhenTheRequestFileWasThere)
{
    char reqDb[TRVKM_MAX_FILENAME + 1];
    ASSERT_EQ(TRVKM_GetReqDbFileName(keyDb.c_str(), reqDb), 0);
    ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
    ASSERT_EQ(unlink(reqDb), 0);
    handle = 0;
    ASSERT_EQ(TRVKM_OpenKeyDb(keyDb.c_str(), kPassword, &handle), 0);
    storeBoth();
    EXPECT_EQ(used("cert"), 1);
    EXPECT_EQ(used("pending"), 0);
    reopen();
    EXPECT_EQ(used("pending"), 1);
}

}  // namespace
