/*
 * Carries what is needed to open a database: name, password, connect type, access mode and an
 * algorithm factory, with FILE adding three file extensions. OBJECT owns a private duplicate of
 * the factory, made by ownCopy in construction, copying and replacement alike, and deletes it in
 * its destructor. FILE leaves the shared part to OBJECT and handles only its extensions.
 */
#include "trvdbconnectinfo.h"

#include "trvkryutility.h"
#include "trvkryalgorithmfactory.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvcms/src/trvdbconnectinfo";

TRVKRYAlgorithmFactory* ownCopy(const TRVKRYAlgorithmFactory* factory)
{
    // A null factory stands for the library's default one. That is duplicated too, because the
    // result is later deleted by its owner.
    return (factory != nullptr ? factory : TRVKRYUtility::getDefaultAlgorithmFactory())->duplicate();
}

TRVBuffer sensitiveCopy(const r_buffer_t& bytes)
{
    // The mark is set on the private copy, leaving the caller's bytes as they are.
    TRVBuffer copy(bytes);
    copy.setSensitiveData();
    return copy;
}

}  // namespace

TRVDBConnectInfo::OBJECT::OBJECT(const TRVConstString& name, const r_buffer_t& password, ConnectType connectType,
                                 AccessMode accessMode, const TRVKRYAlgorithmFactory* factory)
    : m_name(name), m_password(sensitiveCopy(password)), m_connectType(connectType), m_accessMode(accessMode),
      m_factory(nullptr)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::OBJECT::ctor");
    m_factory = ownCopy(factory);
}

TRVDBConnectInfo::OBJECT::OBJECT(const OBJECT& other)
    : m_name(other.m_name), m_password(other.m_password), m_connectType(other.m_connectType),
      m_accessMode(other.m_accessMode), m_factory(nullptr)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::OBJECT::copy");
    // Copying the pointer instead would make both destructors delete the same factory.
    m_factory = ownCopy(other.m_factory);
}

TRVDBConnectInfo::OBJECT& TRVDBConnectInfo::OBJECT::operator=(const OBJECT& other)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::OBJECT::operator=");
    if (this == &other)
        return *this;
    // Duplicating the factory comes first, so if that throws, none of the other members has
    // changed yet.
    setKRYAlgorithmFactory(other.m_factory);
    m_name = other.m_name;
    m_password = other.m_password;
    m_connectType = other.m_connectType;
    m_accessMode = other.m_accessMode;
    return *this;
}

TRVDBConnectInfo::OBJECT::~OBJECT()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::OBJECT::dtor");
    delete m_factory;
}

void TRVDBConnectInfo::OBJECT::setLogicalDBPassword(const r_buffer_t& password)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::OBJECT::setLogicalDBPassword");
    // Refills the buffer that was marked sensitive at construction instead of putting a new one in
    // its place.
    m_password.assign(static_cast<unsigned int>(password.length), password.data);
}

void TRVDBConnectInfo::OBJECT::setKRYAlgorithmFactory(const TRVKRYAlgorithmFactory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::OBJECT::setKRYAlgorithmFactory");
    // The duplicate is made before the old factory is deleted. A throw then leaves the old one in
    // use, and passing this object's own factory works.
    TRVKRYAlgorithmFactory* copy = ownCopy(factory);
    delete m_factory;
    m_factory = copy;
}

TRV_DEFINE_ROOT_IDENTITY(TRVDBConnectInfo::OBJECT, "TRVDBConnectInfo::OBJECT")

TRVDBConnectInfo::FILE::FILE(const TRVConstString& name, const r_buffer_t& password, ConnectType connectType,
                             AccessMode accessMode, const TRVKRYAlgorithmFactory* factory,
                             const TRVConstString& keyFileExtension, const TRVConstString& keyPairFileExtension,
                             const TRVConstString& crlFileExtension)
    : OBJECT(name, password, connectType, accessMode, factory), m_keyFileExtension(keyFileExtension),
      m_keyPairFileExtension(keyPairFileExtension), m_crlFileExtension(crlFileExtension)
{
}

TRVDBConnectInfo::FILE::FILE(const FILE& other)
    : OBJECT(other), m_keyFileExtension(other.m_keyFileExtension),
      m_keyPairFileExtension(other.m_keyPairFileExtension), m_crlFileExtension(other.m_crlFileExtension)
{
}

TRVDBConnectInfo::FILE& TRVDBConnectInfo::FILE::operator=(const FILE& other)
{
    if (this == &other)
        return *this;
    // The base assignment replaces the factory and the connection fields; if it throws, the
    // extensions are still the old ones.
    OBJECT::operator=(other);
    m_keyFileExtension = other.m_keyFileExtension;
    m_keyPairFileExtension = other.m_keyPairFileExtension;
    m_crlFileExtension = other.m_crlFileExtension;
    return *this;
}

TRVDBConnectInfo::FILE::~FILE() {}

TRVDBConnectInfo::OBJECT* TRVDBConnectInfo::FILE::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBConnectInfo::FILE::duplicate");
    // Returns a full FILE through the base pointer, so the extensions survive a copy made by code
    // that knows only OBJECT. The caller owns the result.
    return new FILE(*this);
}

TRV_DEFINE_IDENTITY(TRVDBConnectInfo::FILE, TRVDBConnectInfo::OBJECT, "TRVDBConnectInfo::FILE")
