// A key-database manager that refuses every operation with 571004: test
// doubles derive from it and answer only the operations their tests use, so
// a call a test did not expect fails loudly instead of doing nothing.
#ifndef REFUSINGDBMANAGER_H
#define REFUSINGDBMANAGER_H

#include "trvdbexception.h"
#include "trvdbmanager.h"

namespace trvtest {

// Gives every operation it overrides a fixed answer, so that a test double derived from it writes
// out just the ones it needs. Nearly all of them go through one throwing helper; the three
// questions whether a table is enabled answer 0 instead. The class keeps no state of its own, so
// calls may come in any order.
class RefusingDBManager : public TRVDBManager {
public:
    TRVDBIterator* getKeyIterator() override { refuse(); }
    TRVDBIterator* getKeyPairIterator() override { refuse(); }
    TRVDBIterator* getCRLIterator() override { refuse(); }
    TRVASNKeyRecord* getKeyNextRecord(TRVDBIterator&) override { refuse(); }
    TRVASNKeyPairRecord* getKeyPairNextRecord(TRVDBIterator&) override { refuse(); }
    TRVASNCRLRecord* getCRLNextRecord(TRVDBIterator&) override { refuse(); }
    // Overloads differ by index type alone. A derived class that overrides one of them hides the
    // others of that name for calls made on the derived type, unless it adds a using declaration;
    // calls through TRVDBManager still reach the refusals here.
    TRVASNKeyRecord* getKeyByIndex(KeyUniqueIndex, const asn_object&) override { refuse(); }
    TRVASNKeyRecordContainer* getKeyByIndex(KeyMultiIndex, const asn_object&) override { refuse(); }
    TRVASNKeyPairRecord* getKeyPairByIndex(KeyPairUniqueIndex, const asn_object&) override { refuse(); }
    TRVASNKeyPairRecordContainer* getKeyPairByIndex(KeyPairMultiIndex, const asn_object&) override { refuse(); }
    TRVASNCRLRecord* getCRLByIndex(CRLUniqueIndex, const asn_object&) override { refuse(); }
    TRVASNCRLRecordContainer* getCRLByIndex(CRLMultiIndex, const asn_object&) override { refuse(); }
    unsigned int getKeyCountByIndex(KeyUniqueIndex, const asn_object&) override { refuse(); }
    unsigned int getKeyCountByIndex(KeyMultiIndex, const asn_object&) override { refuse(); }
    unsigned int getKeyPairCountByIndex(KeyPairUniqueIndex, const asn_object&) override { refuse(); }
    unsigned int getKeyPairCountByIndex(KeyPairMultiIndex, const asn_object&) override { refuse(); }
    unsigned int getCRLCountByIndex(CRLUniqueIndex, const asn_object&) override { refuse(); }
    unsigned int getCRLCountByIndex(CRLMultiIndex, const asn_object&) override { refuse(); }
    void insertKey(TRVASNKeyRecord&) override { refuse(); }
    void insertKeyPair(TRVASNKeyPairRecord&) override { refuse(); }
    void insertCRL(TRVASNCRLRecord&) override { refuse(); }
    void updateKeyByIndex(KeyUniqueIndex, TRVASNKeyRecord&) override { refuse(); }
    void updateKeyPairByIndex(KeyPairUniqueIndex, TRVASNKeyPairRecord&) override { refuse(); }
    void updateCRLByIndex(CRLUniqueIndex, TRVASNCRLRecord&) override { refuse(); }
    unsigned int deleteKeyByIndex(KeyUniqueIndex, const asn_object&) override { refuse(); }
    unsigned int deleteKeyByIndex(KeyMultiIndex, const asn_object&) override { refuse(); }
    unsigned int deleteKeyPairByIndex(KeyPairUniqueIndex, const asn_object&) override { refuse(); }
    unsigned int deleteKeyPairByIndex(KeyPairMultiIndex, const asn_object&) override { refuse(); }
    unsigned int deleteCRLByIndex(CRLUniqueIndex, const asn_object&) override { refuse(); }
    unsigned int deleteCRLByIndex(CRLMultiIndex, const asn_object&) override { refuse(); }
    // These three report "not enabled" without throwing, so code that asks first can skip the
    // table quietly. A double that serves keys, pairs or CRLs to such code must override the
    // matching one as well.
    int isKeyEnabled() const override { return 0; }
    int isKeyPairEnabled() const override { return 0; }
    int isCRLEnabled() const override { return 0; }
    void enableKey() override { refuse(); }
    void enableKeyPair() override { refuse(); }
    void enableCRL() override { refuse(); }
    unsigned char getDBVersion() const override { refuse(); }
    int hasDBPasswordExpired() const override { refuse(); }
    int32_t getDBPasswordExpirationTime() const override { refuse(); }
    void setDBPasswordExpirationTime(long) override { refuse(); }
    void setDBPassword(const r_buffer_t&, const r_buffer_t&, long) override { refuse(); }
    TRVString getDBLabel() const override { refuse(); }
    void setDBLabel(const TRVString&) override { refuse(); }
    void deleteDBOnDisconnect() override { refuse(); }

protected:
    // Protected, so derived doubles can refuse too, with another code if a test needs a particular
    // failure. Being static it also serves the const methods, and noreturn spares the overrides a
    // return value. The text is empty and the line is that of this throw, so the exception does
    // not tell which operation was called.
    [[noreturn]] static void refuse(int code = TRV_ERR_NOT_SUPPORTED)
    {
        throw TRVDBException("tests/support/refusingdbmanager", __LINE__, code, "");
    }
};

}  // namespace trvtest

#endif
