// What the example client and server share: the key database, protocol and
// cipher options, the environment they configure, the domestic cipher
// information and a whole write to a file descriptor.
#ifndef EXAMPLES_EXAMPLESETUP_H
#define EXAMPLES_EXAMPLESETUP_H

#include "trvssl.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace example {

struct SetupOptions {
    std::string keyDb;
    std::string password;
    // Kept apart from password so that an empty -pass value still counts as given and configure
    // does not turn to the stash file.
    bool hasPassword = false;
    std::string label;
    bool ssl2 = false;
    bool ssl3 = false;
    bool tls1 = false;
    std::string cipher;
    bool domestic = false;
};

// Takes argv[i] (and its value) when it is one of the shared options.
inline bool parseSetup(int argc, char** argv, int& i, SetupOptions& o)
{
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    // Both arrays run in step, so index 1 is the password and sets hasPassword below. Taking a
    // value moves i onto it: with -label at 3 the caller gets back 4, and its own ++i goes on to
    // 5. An option at the end with no value matches nothing and returns false.
    std::string* const values[] = {&o.keyDb, &o.password, &o.label, &o.cipher};
    const char* const valueNames[] = {"-keydb", "-pass", "-label", "-cipher"};
    for (size_t k = 0; k < 4; ++k) {
        if (a == valueNames[k] && hasValue) {
            *values[k] = argv[++i];
            o.hasPassword = o.hasPassword || k == 1;
            return true;
        }
    }
    bool* const flags[] = {&o.ssl2, &o.ssl3, &o.tls1, &o.domestic};
    const char* const flagNames[] = {"-ssl2", "-ssl3", "-tls1", "-domestic"};
    for (size_t k = 0; k < 4; ++k) {
        if (a == flagNames[k]) {
            *flags[k] = true;
            return true;
        }
    }
    return false;
}

// The allowed and default lists of a domestic environment: the strong
// suites and kinds first, then the 40-bit DES suite, then the export
// defaults.
inline int domesticCipherInfo(int type, vsl_cipher_info* info, void*)
{
    if (info == nullptr || (type != 1 && type != 2))
        return -28;
    std::snprintf(info->v3CipherSpecs, sizeof info->v3CipherSpecs, "%s", "0A0504086264030609020100");
    std::snprintf(info->v2CipherSpecs, sizeof info->v2CipherSpecs, "%s", "713642");
    info->resultWord = 2;
    return 0;
}

inline void useDomesticCiphers()
{
    // Static, so the address handed to the library stays valid after this function returns.
    static vsl_cipher_info_callback domestic = &domesticCipherInfo;
    vsl_get_cipher_info(2, nullptr, &domestic);
}

inline int setText(void* handle, TRV_BUFFER_ATTRIBUTE_ID id, const std::string& text)
{
    return trv_attribute_set_buffer(handle, id, text.c_str(), static_cast<int>(text.size()));
}

inline std::string stashOf(const std::string& keyDb)
{
    // A dot followed by a slash belongs to a folder, not the file: key.kdb gives key.sth, while
    // my.dir/key has no extension to cut and gives my.dir/key.sth.
    const size_t dot = keyDb.rfind('.');
    return (dot == std::string::npos || keyDb.find('/', dot) != std::string::npos ? keyDb : keyDb.substr(0, dot)) +
           ".sth";
}

inline int setProtocols(const SetupOptions& o, trv_environment_handle environment)
{
    // Each protocol is set either way, so one not asked for is switched off rather than left at
    // its default. The first failure skips the rest.
    int rc = trv_attribute_set_enum(environment, TRV_PROTOCOL_SSLV2,
                                    o.ssl2 ? TRV_PROTOCOL_SSLV2_ENABLED : TRV_PROTOCOL_SSLV2_DISABLED);
    if (rc == TRV_OK)
        rc = trv_attribute_set_enum(environment, TRV_PROTOCOL_SSLV3,
                                    o.ssl3 ? TRV_PROTOCOL_SSLV3_ENABLED : TRV_PROTOCOL_SSLV3_DISABLED);
    if (rc == TRV_OK)
        rc = trv_attribute_set_enum(environment, TRV_PROTOCOL_TLSV1,
                                    o.tls1 ? TRV_PROTOCOL_TLSV1_ENABLED : TRV_PROTOCOL_TLSV1_DISABLED);
    return rc;
}

// The environment's settings from the options, before it is initialised.
inline int configure(const SetupOptions& o, trv_environment_handle environment)
{
    if (o.domestic)
        useDomesticCiphers();
    int rc = TRV_OK;
    if (!o.keyDb.empty())
        rc = setText(environment, TRV_KEYRING_FILE, o.keyDb);
    if (rc == TRV_OK && !o.keyDb.empty())
        rc = o.hasPassword ? setText(environment, TRV_KEYRING_PW, o.password)
                           : setText(environment, TRV_KEYRING_STASH, stashOf(o.keyDb));
    if (rc == TRV_OK && !o.label.empty())
        rc = setText(environment, TRV_KEY_LABEL, o.label);
    // With no protocol flag nothing is set and the environment keeps its own defaults.
    if (rc == TRV_OK && (o.ssl2 || o.ssl3 || o.tls1))
        rc = setProtocols(o, environment);
    if (rc == TRV_OK && !o.cipher.empty()) {
        // The SSL 2.0 list is chosen only when that protocol stands alone; -ssl2 with -tls1 sends
        // the text to the version 3 attribute.
        const bool v2Only = o.ssl2 && !o.ssl3 && !o.tls1;
        rc = setText(environment, v2Only ? TRV_V2_CIPHER_SPECS : TRV_V3_CIPHER_SPECS, o.cipher);
    }
    return rc;
}

inline bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        // A signal before anything was written is no failure, so the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or a write that makes no progress would loop forever.
        if (n <= 0)
            return false;
        // write may take part of the data: 100 bytes with 60 taken leaves 40 for the next pass.
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace example

#endif
