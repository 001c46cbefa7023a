// A key context, its key records and an engine state with the members the
// label services and the client key choice use (sslcmslabel.h,
// sslcmsclientcert.h), for testing them apart from the key database:
//
//   ssltest::KeyContextDouble context;
//   context.add("alpha", certificateDER, "CN=Root CA").isDefault = true;
//   ssltest::EngineStateDouble state{connection, &context, nullptr};
//
// A database key answers from what the test set; a token key only takes
// the label it was completed with (the environment's own key context
// serves the tests of token keys).
#ifndef TESTS_TRVSSL_KEYCONTEXTDOUBLE_H
#define TESTS_TRVSSL_KEYCONTEXTDOUBLE_H

#include "sslcmscertinfo.h"
#include "sslextra.h"
#include "trvkeycertitem.h"
#include "trvkrycompositealgorithmfactory.h"
#include "trvssl.h"
#include "trvvalmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ssltest {

class KeyRecordDouble {
public:
    // A key of the database, with its certificate's data array.
    KeyRecordDouble(const std::string& label, const std::vector<unsigned char>& certificate,
                    const std::string& chainSubject)
        : label(label), chainSubject(chainSubject)
    {
        EXPECT_EQ(cms_getNewCertData(certificate.data(), static_cast<unsigned>(certificate.size()), &m_data,
                                     &m_count),
                  0);
        for (unsigned i = 0; i < m_count; ++i)
            if (m_data[i].id == TRV_CERT_SUBJECT_DN_STRING)
                subjectDN = static_cast<const char*>(m_data[i].data);
    }
    // A key on a token.
    explicit KeyRecordDouble(TRVKeyCertItem&) {}
    ~KeyRecordDouble() { cms_freeNewCertData(m_data, m_count); }
    KeyRecordDouble(const KeyRecordDouble&) = delete;
    KeyRecordDouble& operator=(const KeyRecordDouble&) = delete;

    void init_pkcs11(TRVVALManager*, const TRVKRYAlgorithmFactory*, const char* name) { label = name; }

    int getInitError() const { return initError; }
    int getIsMyCertValid() const { return valid ? 1 : 0; }
    int getIsPasswordValid(const char* given) const { return given != nullptr && given == password ? 1 : 0; }
    const char* getSubjectDN() const { return subjectDN.c_str(); }
    trv_cert_data_element* getOwnCertData() const { return m_data; }
    unsigned int getOwnCertDataCount() const { return m_count; }

    std::string label;
    std::string chainSubject;
    std::string subjectDN;
    std::string password = "secret";
    int initError = 0;
    bool valid = true;
    bool isDefault = false;

private:
    trv_cert_data_element* m_data = nullptr;
    unsigned m_count = 0;
};

struct KeyContextDouble {
    KeyRecordDouble& add(const std::string& label, const std::vector<unsigned char>& certificate,
                         const std::string& chainSubject)
    {
        keys.emplace_back(new KeyRecordDouble(label, certificate, chainSubject));
        return *keys.back();
    }

    // The default key for a null label.
    KeyRecordDouble* GetKeyByLabel(const char* label) const
    {
        for (const auto& key : keys)
            if (label != nullptr ? key->label == label : key->isDefault)
                return key.get();
        return nullptr;
    }
    // The labels whose chain holds one of the names; null when none does.
    trv_string_list* GetSupportedKeysList(const trv_string_list* names) const
    {
        trv_string_list* out = nullptr;
        for (const auto& key : keys)
            for (const trv_string_list* n = names; n != nullptr; n = n->next)
                if (key->chainSubject == n->string) {
                    out = ssl_listAppend(out, key->label.c_str());
                    break;
                }
        return out;
    }

    std::vector<std::unique_ptr<KeyRecordDouble> > keys;
    std::unique_ptr<TRVVALManager> validatorManager;
    TRVKRYCompositeAlgorithmFactory algorithmFactory;
};

struct EngineStateDouble {
    trv_secure_soc_handle socHandle;
    KeyContextDouble* context;
    KeyRecordDouble* ownKey;
};

}  // namespace ssltest

#endif
