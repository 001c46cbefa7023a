/*
 * FileDBConnectSettings: what a table storage keeps of the connection that
 * opened it: the logical password (sensitive), the access mode and its own
 * duplicate of the algorithm factory.  The accessors are named as those of
 * the key database's connect information, from which the manager fills it.
 */
#ifndef FILEDBCONNECTSETTINGS_H
#define FILEDBCONNECTSETTINGS_H

#include "trvbuffer.h"

#include <memory>

class TRVKRYAlgorithmFactory;

class FileDBConnectSettings {
public:
    FileDBConnectSettings(const r_buffer_t& password, unsigned char accessMode, const TRVKRYAlgorithmFactory& factory);
    FileDBConnectSettings(const FileDBConnectSettings& other);
    FileDBConnectSettings& operator=(const FileDBConnectSettings& other);
    ~FileDBConnectSettings();

    const TRVBuffer& getLogicalDBPassword() const { return m_password; }
    void setLogicalDBPassword(const r_buffer_t& password);
    unsigned char getAccessMode() const { return m_accessMode; }
    const TRVKRYAlgorithmFactory* getKRYAlgorithmFactory() const { return m_factory.get(); }

private:
    TRVBuffer m_password;
    unsigned char m_accessMode;
    std::unique_ptr<TRVKRYAlgorithmFactory> m_factory;
};

#endif
