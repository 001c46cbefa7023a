/*
 * Carries the password, access mode and algorithm factory for opening a database, and holds its
 * own sensitive copy of the password and its own duplicate of the factory.
 */
#include "filedbconnectsettings.h"

#include "trvkryalgorithmfactory.h"

namespace {

TRVBuffer sensitiveCopy(const r_buffer_t& bytes)
{
    TRVBuffer copy;
    // The mark is set before the bytes go in, so the copy is already sensitive when assign fills
    // it.
    copy.setSensitiveData();
    copy.assign(static_cast<unsigned int>(bytes.length), bytes.data);
    return copy;
}

}  // namespace

FileDBConnectSettings::FileDBConnectSettings(const r_buffer_t& password, unsigned char accessMode,
                                             const TRVKRYAlgorithmFactory& factory)
    : m_password(sensitiveCopy(password)), m_accessMode(accessMode), m_factory(factory.duplicate())
{
}

FileDBConnectSettings::FileDBConnectSettings(const FileDBConnectSettings& other)
    : m_password(other.m_password), m_accessMode(other.m_accessMode), m_factory(other.m_factory->duplicate())
{
}

FileDBConnectSettings& FileDBConnectSettings::operator=(const FileDBConnectSettings& other)
{
    if (this != &other) {
        // duplicate() runs before any member changes, so if it throws, this object keeps its old
        // settings.
        m_factory.reset(other.m_factory->duplicate());
        m_password = other.m_password;
        m_accessMode = other.m_accessMode;
    }
    return *this;
}

FileDBConnectSettings::~FileDBConnectSettings() {}

void FileDBConnectSettings::setLogicalDBPassword(const r_buffer_t& password)
{
    m_password = sensitiveCopy(password);
}
