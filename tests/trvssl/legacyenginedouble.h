// The engine double of the handles' tests (support/sslenginedouble.h) with
// the answers a legacy connection asks for besides: the socket functions
// each state was given, a peer details record per state (freed with it, as
// the engine frees its own), a cached session's flattened names, the name
// of a key label and the names of a peer certificate.
#ifndef TESTS_TRVSSL_LEGACYENGINEDOUBLE_H
#define TESTS_TRVSSL_LEGACYENGINEDOUBLE_H

#include "sslcertinfo.h"
#include "sslenginedouble.h"
#include "trvbase.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ssltest {

class LegacyEngineDouble : public trvtest::SSLEngineDouble {
public:
    struct Transport {
        vsl_io_function read = nullptr;
        vsl_io_function write = nullptr;
    };

    ~LegacyEngineDouble() override
    {
        for (auto& [state, info] : m_info)
            DeleteCertInfo(info, 1);
    }

    // What a test sets.
    bool refuseInfo = false;             // newPeerCertInfo runs out of memory
    std::vector<char> cachedCertInfo;    // a resumed session's flattened names
    std::string labelName;               // cms_getDN's answer; empty: none
    std::function<void(SSLState*)> onHandshake;

    // What the legacy functions did.
    std::map<const SSLState*, Transport> transports;
    std::vector<std::string> dnLabelsSeen;
    std::vector<std::vector<unsigned char>> dnCertificatesSeen;

    vsl_session_info* info(const SSLState* state) const
    {
        auto found = m_info.find(state);
        return found != m_info.end() ? found->second : nullptr;
    }

    void SSLV3_Destroy(SSLState* state, int free) override
    {
        if (free != 0) {
            DeleteCertInfo(info(state), 1);
            m_info.erase(state);
        }
        trvtest::SSLEngineDouble::SSLV3_Destroy(state, free);
    }
    int SSLV3_Handshake(SSLState* state, int type) override
    {
        if (onHandshake)
            onHandshake(state);
        return trvtest::SSLEngineDouble::SSLV3_Handshake(state, type);
    }

    void setSocketFunctions(SSLState* state, vsl_io_function read, vsl_io_function write) override
    {
        calls.push_back("setSocketFunctions");
        transports[state] = Transport {read, write};
    }
    vsl_session_info* newPeerCertInfo(SSLState* state) override
    {
        calls.push_back("newPeerCertInfo");
        if (refuseInfo)
            return nullptr;
        vsl_session_info*& slot = m_info[state];
        DeleteCertInfo(slot, 1);
        slot = static_cast<vsl_session_info*>(trv_calloc(1, sizeof(vsl_session_info), nullptr));
        return slot;
    }
    int restorePeerCertInfo(SSLState* state) override
    {
        calls.push_back("restorePeerCertInfo");
        return UnFlattenCertInfo(info(state), cachedCertInfo.data(), static_cast<int>(cachedCertInfo.size()));
    }
    char* cms_getDN(TRVContext*, const char* label) override
    {
        dnLabelsSeen.push_back(label != nullptr ? label : "(null)");
        return labelName.empty() ? nullptr : trv_strdup(labelName.c_str(), nullptr);
    }
    // The subject's RFC 2253 string is "CN=peer of <n> bytes".
    int cms_getCertDNData(zuvo_cert_dn_data* record, const r_buffer_t& der) override
    {
        dnCertificatesSeen.emplace_back(der.data, der.data + der.length);
        std::memset(record, 0, sizeof *record);
        const std::string name = "CN=peer of " + std::to_string(der.length) + " bytes";
        record->subjectDN = trv_strdup(name.c_str(), nullptr);
        return answer("cms_getCertDNData");
    }
    int cms_freeCertDNData(zuvo_cert_dn_data* record) override
    {
        calls.push_back("cms_freeCertDNData");
        trv_free(record->subjectDN, nullptr);
        std::memset(record, 0, sizeof *record);
        return 0;
    }

private:
    int answer(const std::string& call)
    {
        calls.push_back(call);
        auto found = results.find(call);
        return found != results.end() ? found->second : 0;
    }

    std::map<const SSLState*, vsl_session_info*> m_info;
};

}  // namespace ssltest

#endif
