/*
 * TRVDBConnectInfo: what a key database is opened with.  The scope class
 * holds the connect-info classes and their two one-byte enumerations.
 *
 * Connect infos are value objects.  Copies share the password buffer (as
 * TRVBuffer copies do) but never the algorithm factory: every OBJECT holds a
 * duplicate of its own and deletes it with itself.  The password buffer is
 * marked sensitive, so its bytes are wiped when the last holder goes.
 */
#ifndef TRVDBCONNECTINFO_H
#define TRVDBCONNECTINFO_H

#include "trvbuffer.h"
#include "trvclassidentity.h"
#include "trvconststring.h"

class TRVKRYAlgorithmFactory;

class TRV_EXPORT TRVDBConnectInfo {
public:
    enum ConnectType : unsigned char {
        CONNECTTYPE_CREATE = 0,  // create new, empty database files
        CONNECTTYPE_OPEN = 1     // open existing database files
    };
    enum AccessMode : unsigned char {
        ACCESSMODE_READONLY = 0,  // every write operation fails with 571004
        ACCESSMODE_UPDATE = 1
    };

    TRVDBConnectInfo() {}
    ~TRVDBConnectInfo() {}

    class OBJECT;
    class FILE;
};

class TRV_EXPORT TRVDBConnectInfo::OBJECT {
public:
    // A null factory means the default factory; either way the object keeps
    // a duplicate of its own.
    OBJECT(const TRVConstString& name, const r_buffer_t& password, ConnectType connectType,
           AccessMode accessMode, const TRVKRYAlgorithmFactory* factory);
    OBJECT(const OBJECT& other);
    OBJECT& operator=(const OBJECT& other);
    virtual ~OBJECT();

    virtual OBJECT* duplicate() const = 0;
    TRV_DECLARE_ROOT_IDENTITY();

    // Empty input leaves the password unchanged.
    void setLogicalDBPassword(const r_buffer_t& password);
    // Duplicates the factory before it drops the one held, so passing the
    // held factory is safe; null means the default factory.
    void setKRYAlgorithmFactory(const TRVKRYAlgorithmFactory* factory);

    const TRVConstString& getName() const { return m_name; }
    const TRVBuffer& getLogicalDBPassword() const { return m_password; }
    ConnectType getConnectType() const { return m_connectType; }
    AccessMode getAccessMode() const { return m_accessMode; }
    // Never null; still owned by the connect info.
    const TRVKRYAlgorithmFactory* getKRYAlgorithmFactory() const { return m_factory; }

private:
    TRVConstString m_name;
    TRVBuffer m_password;
    ConnectType m_connectType;
    AccessMode m_accessMode;
    TRVKRYAlgorithmFactory* m_factory;
};

// A key database of three files: the name followed by each table's extension
// (callers pass ".kdb", ".rdb" and ".crl").
class TRV_EXPORT TRVDBConnectInfo::FILE : public TRVDBConnectInfo::OBJECT {
public:
    FILE(const TRVConstString& name, const r_buffer_t& password, ConnectType connectType, AccessMode accessMode,
         const TRVKRYAlgorithmFactory* factory, const TRVConstString& keyFileExtension,
         const TRVConstString& keyPairFileExtension, const TRVConstString& crlFileExtension);
    FILE(const FILE& other);
    FILE& operator=(const FILE& other);
    ~FILE() override;

    OBJECT* duplicate() const override;
    TRV_DECLARE_IDENTITY();

    const TRVConstString& getKeyFileExtension() const { return m_keyFileExtension; }
    const TRVConstString& getKeyPairFileExtension() const { return m_keyPairFileExtension; }
    const TRVConstString& getCRLFileExtension() const { return m_crlFileExtension; }

private:
    TRVConstString m_keyFileExtension;
    TRVConstString m_keyPairFileExtension;
    TRVConstString m_crlFileExtension;
};

#endif
