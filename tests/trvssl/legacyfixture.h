// What the legacy interface's tests share: the engine double, the records
// connections are set up from, and a process left as it was found (the
// legacy context closed, the cipher-info callback and the handles gone).
#ifndef TESTS_TRVSSL_LEGACYFIXTURE_H
#define TESTS_TRVSSL_LEGACYFIXTURE_H

#include "legacyenginedouble.h"
#include "trvssl.h"

#include <gtest/gtest.h>

#include <vector>

namespace ssltest {

inline int refusedIo(int, void*, int)
{
    return -1;
}

class LegacyWorld {
public:
    LegacyWorld() = default;
    ~LegacyWorld()
    {
        for (vsl_soc_handle handle : m_handles)
            vsl_secure_soc_close(handle);
        vsl_close();
        vsl_cipher_info_callback none = nullptr;
        vsl_cipher_info info {};
        vsl_get_cipher_info(2, &info, &none);
    }
    LegacyWorld(const LegacyWorld&) = delete;
    LegacyWorld& operator=(const LegacyWorld&) = delete;

    static vsl_init_data initData(const char* protocolName = "ALL")
    {
        vsl_init_data data {};
        data.protocolName = protocolName;
        data.keyringFile = "key.kdb";
        data.keyringPassword = "pw";
        return data;
    }
    int initialise(const char* protocolName = "ALL")
    {
        const vsl_init_data data = initData(protocolName);
        return vsl_initialize(&data);
    }
    static vsl_soc_init_data record(int handshakeType = 0)
    {
        vsl_soc_init_data data {};
        data.socket = 17;
        data.handshakeType = handshakeType;
        data.v2CipherSpecs = "642";
        data.v3CipherSpecs = "0A04";
        data.readFunction = &refusedIo;
        data.writeFunction = &refusedIo;
        return data;
    }
    // A handle closed when the test ends.
    vsl_soc_handle open(vsl_soc_init_data& data, const zuvo_user_context* user = nullptr)
    {
        vsl_soc_handle handle = user != nullptr ? zuvo_secure_soc_init(&data, user) : vsl_secure_soc_init(&data);
        if (handle != nullptr)
            m_handles.push_back(handle);
        return handle;
    }
    // A connection set up with the defaults.
    vsl_soc_handle connect()
    {
        vsl_soc_init_data data = record();
        vsl_soc_handle handle = open(data);
        EXPECT_NE(handle, nullptr) << data.status;
        return handle;
    }

    LegacyEngineDouble engine;

private:
    std::vector<vsl_soc_handle> m_handles;
};

}  // namespace ssltest

#endif
