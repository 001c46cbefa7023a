/*
 * TRVDBManager: a key database of three tables of DER records (certificates
 * with their optional encrypted private keys, the key pairs of pending
 * certificate requests, CRLs), reached through unique and multi-valued
 * indexes, plus the database-wide password, expiry time, label and version.
 * The key database file store implements it; connectDB loads that plug-in.
 *
 * Contract of every implementation:
 * - A record result is a new object owned by the caller, null when nothing
 *   matches; a container result is a new owning container, empty when
 *   nothing matches.
 * - An operation on a table that is not enabled fails with that table's
 *   code (574026 key, 574027 key pair, 574028 CRL).  A write operation first
 *   requires ACCESSMODE_UPDATE and otherwise fails with 571004.
 * - The index key must be of the class its index names (checked with the
 *   TRVDBUtility downcasts, 571002); any other index value fails with 571002
 *   "asnObj is invalid - wrong type".  Keys other than the record ID and the
 *   label are looked up by the SHA-1 digest of their DER.
 *
 *   index                     key class               lookup
 *   KEY_RECORD_ID             asn_integer             record ID
 *   KEY_LABEL                 TRVASNLabelString       label text
 *   KEY_SIGNATURE             asn_bitstring           digest
 *   KEY_UNSIGNED_CERTIFICATE  TBSCertificate          digest
 *   KEY_ISSUER_AND_SERIAL_NUMBER IssuerAndSerialNumber digest
 *   KEY_SUBJECT_NAME          asn_x500name            digest (multi)
 *   KEY_SUBJECT_PUBLIC_KEY_INFO SubjectPublicKeyInfo  digest (multi)
 *   KEY_PAIR_RECORD_ID, KEY_PAIR_LABEL, KEY_PAIR_SUBJECT_PUBLIC_KEY_INFO: as above
 *   KeyPairMultiIndex has no value: every call through it fails with 571002
 *   CRL_RECORD_ID, CRL_LABEL  as above
 *   CRL_SIGNATURE             asn_bitstring           digest
 *   CRL_UNSIGNED_CRL          TBSCertList             digest
 *   CRL_ISSUER_NAME           asn_x500name            digest (multi)
 *
 * - Insertion assigns the table's last record ID plus one (unsigned 32-bit)
 *   and writes it into the record; a counter at 0xFFFFFFFF fails with 574013
 *   "recordID rollover".  Duplicate unique keys on insert or update are
 *   refused with 574019 to 574025; an update that finds no record fails with
 *   574014 "no matching record".
 * - An iterator of another class fails with 571002 "iter is invalid - wrong
 *   type", one of another table with 571002 "iter is invalid - wrong table".
 */
#ifndef TRVDBMANAGER_H
#define TRVDBMANAGER_H

#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvclassidentity.h"
#include "trvdbconnectinfo.h"
#include "trvdbiterator.h"

#include <cstdint>

class asn_object;

class TRV_EXPORT TRVDBManager {
public:
    enum KeyUniqueIndex : unsigned char {
        KEY_RECORD_ID = 0,
        KEY_LABEL = 1,
        KEY_SIGNATURE = 2,
        KEY_UNSIGNED_CERTIFICATE = 3,
        KEY_ISSUER_AND_SERIAL_NUMBER = 4
    };
    enum KeyMultiIndex : unsigned char {
        KEY_SUBJECT_NAME = 0,
        KEY_SUBJECT_PUBLIC_KEY_INFO = 1
    };
    enum KeyPairUniqueIndex : unsigned char {
        KEY_PAIR_RECORD_ID = 0,
        KEY_PAIR_LABEL = 1,
        KEY_PAIR_SUBJECT_PUBLIC_KEY_INFO = 2
    };
    enum KeyPairMultiIndex : unsigned char {};
    enum CRLUniqueIndex : unsigned char {
        CRL_RECORD_ID = 0,
        CRL_LABEL = 1,
        CRL_SIGNATURE = 2,
        CRL_UNSIGNED_CRL = 3
    };
    enum CRLMultiIndex : unsigned char {
        CRL_ISSUER_NAME = 0
    };

    TRVDBManager() {}
    // Closes the database; after deleteDBOnDisconnect also removes its files.
    virtual ~TRVDBManager();

    // A new manager over the same database: a copy of the connect info, the
    // same tables enabled, the same delete-on-disconnect mark.
    virtual TRVDBManager* duplicate() const = 0;

    // New iterators positioned before the first record of their table.
    virtual TRVDBIterator* getKeyIterator() = 0;
    virtual TRVDBIterator* getKeyPairIterator() = 0;
    virtual TRVDBIterator* getCRLIterator() = 0;
    // The next live record, the iterator advanced past it; null at the end.
    virtual TRVASNKeyRecord* getKeyNextRecord(TRVDBIterator& iterator) = 0;
    virtual TRVASNKeyPairRecord* getKeyPairNextRecord(TRVDBIterator& iterator) = 0;
    virtual TRVASNCRLRecord* getCRLNextRecord(TRVDBIterator& iterator) = 0;

    virtual TRVASNKeyRecord* getKeyByIndex(KeyUniqueIndex index, const asn_object& key) = 0;
    virtual TRVASNKeyRecordContainer* getKeyByIndex(KeyMultiIndex index, const asn_object& key) = 0;
    virtual TRVASNKeyPairRecord* getKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key) = 0;
    virtual TRVASNKeyPairRecordContainer* getKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key) = 0;
    virtual TRVASNCRLRecord* getCRLByIndex(CRLUniqueIndex index, const asn_object& key) = 0;
    virtual TRVASNCRLRecordContainer* getCRLByIndex(CRLMultiIndex index, const asn_object& key) = 0;

    // Unique indexes count 0 or 1.
    virtual unsigned int getKeyCountByIndex(KeyUniqueIndex index, const asn_object& key) = 0;
    virtual unsigned int getKeyCountByIndex(KeyMultiIndex index, const asn_object& key) = 0;
    virtual unsigned int getKeyPairCountByIndex(KeyPairUniqueIndex index, const asn_object& key) = 0;
    virtual unsigned int getKeyPairCountByIndex(KeyPairMultiIndex index, const asn_object& key) = 0;
    virtual unsigned int getCRLCountByIndex(CRLUniqueIndex index, const asn_object& key) = 0;
    virtual unsigned int getCRLCountByIndex(CRLMultiIndex index, const asn_object& key) = 0;

    // Write: the next record ID is written into the record, which is stored.
    virtual void insertKey(TRVASNKeyRecord& record) = 0;
    virtual void insertKeyPair(TRVASNKeyPairRecord& record) = 0;
    virtual void insertCRL(TRVASNCRLRecord& record) = 0;

    // Write: replaces the stored record whose value of the index equals the
    // new record's own; the new record keeps the found record ID.
    virtual void updateKeyByIndex(KeyUniqueIndex index, TRVASNKeyRecord& record) = 0;
    virtual void updateKeyPairByIndex(KeyPairUniqueIndex index, TRVASNKeyPairRecord& record) = 0;
    virtual void updateCRLByIndex(CRLUniqueIndex index, TRVASNCRLRecord& record) = 0;

    // Write: the number of records deleted (0 or 1 through a unique index).
    virtual unsigned int deleteKeyByIndex(KeyUniqueIndex index, const asn_object& key) = 0;
    virtual unsigned int deleteKeyByIndex(KeyMultiIndex index, const asn_object& key) = 0;
    virtual unsigned int deleteKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key) = 0;
    virtual unsigned int deleteKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key) = 0;
    virtual unsigned int deleteCRLByIndex(CRLUniqueIndex index, const asn_object& key) = 0;
    virtual unsigned int deleteCRLByIndex(CRLMultiIndex index, const asn_object& key) = 0;

    virtual int isKeyEnabled() const = 0;
    virtual int isKeyPairEnabled() const = 0;
    virtual int isCRLEnabled() const = 0;
    // Opens the table, creating its file when it cannot be opened (574006).
    virtual void enableKey() = 0;
    virtual void enableKeyPair() = 0;
    virtual void enableCRL() = 0;

    // Read from the first enabled table in the order key, key pair, CRL;
    // 0, 0, 0 and an empty label when none is enabled.
    virtual unsigned char getDBVersion() const = 0;
    // Nonzero when the expiry time is not 0 and now is at or past it.
    virtual int hasDBPasswordExpired() const = 0;
    // Seconds since 1970-01-01 UTC; 0 means never.
    virtual int32_t getDBPasswordExpirationTime() const = 0;
    // Write, in every enabled table.  A time outside the signed 32-bit
    // range is refused.
    virtual void setDBPasswordExpirationTime(long expirationTime) = 0;
    // Write: the old password must be the current one and the new one must
    // differ from it, else 574016.
    virtual void setDBPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword,
                               long newExpirationTime) = 0;
    virtual TRVString getDBLabel() const = 0;
    virtual void setDBLabel(const TRVString& label) = 0;
    // Write: the database files go when the manager is destroyed.
    virtual void deleteDBOnDisconnect() = 0;

    TRV_DECLARE_ROOT_IDENTITY();

    // A transaction over the whole database, on the calling thread: what
    // the operations between begin and commit change reaches the files
    // together or not at all, and no other user of the database sees any
    // of it (or changes anything) before the commit.  Transactions nest;
    // the outermost commit commits.  rollback undoes everything since its
    // begin.  Inside one the thread connects, releases or enables no
    // database and begins no other database's transaction (the database's
    // lock is held meanwhile).  A manager that keeps no transactions does
    // nothing here.
    virtual void beginTransaction();
    virtual void commitTransaction();
    virtual void rollbackTransaction();
    // The key table's count of changes that can alter or remove a stored
    // record (appends excepted), shared by every manager of the database;
    // false when the manager keeps none, and then nothing read through it
    // may be kept for later.
    virtual bool getKeyChangeCount(uint64_t& count) const;
    // The key table's count of slots, which every append raises: with the
    // change count it tells that nothing at all changed in the table since
    // both were read.  False when the manager keeps none.
    virtual bool getKeyAppendCount(uint64_t& count) const;
    // The stored DER of the key record a unique index finds, read under the
    // same lock and within the same transaction as getKeyByIndex, without
    // decoding it (empty where nothing matches); errors as getKeyByIndex's.
    // False when the manager hands out no bytes: the caller then decodes
    // through getKeyByIndex.
    virtual bool getKeyDERByIndex(KeyUniqueIndex index, const asn_object& key, TRVBuffer& der);
    // The same by the key the index files the value under (a label's text
    // as the label's string holds it, a digest), for a caller that holds
    // the key and not the value's object.  False also for KEY_RECORD_ID.
    virtual bool getKeyDERByIndexKey(KeyUniqueIndex index, const r_buffer_t& indexKey, TRVBuffer& der);
    // The key under which the key table's multi-index files records of the
    // value, and the count of records under such a key, for a caller that
    // counts one value again and again: the key is derived once, not on
    // every count.  False when the manager keeps no such keys.
    virtual bool getKeyIndexKey(KeyMultiIndex index, const asn_object& value, TRVBuffer& indexKey);
    virtual bool getKeyCountByIndexKey(KeyMultiIndex index, const r_buffer_t& indexKey, unsigned int& count);

    // Loads the key database file store ("trvdbfile" from "trvstore.dll")
    // and returns the manager it makes for the connect info, owned by the
    // caller.  571011 when the plug-in cannot be loaded; 574001 when it
    // registers no factory or its factory answers null; the store's own
    // failures pass through.
    static TRVDBManager* connectDB(const TRVDBConnectInfo::FILE& connectInfo);

protected:
    TRVDBManager(const TRVDBManager&) = default;
    TRVDBManager& operator=(const TRVDBManager&) = default;
};

#endif
