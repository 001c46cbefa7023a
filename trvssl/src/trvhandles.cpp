/*
 * Recognises handle records by the tag in their first bytes and manages the memory of the strings
 * they own. The casts return null for a foreign tag, which callers turn into TRV_INVALID_HANDLE.
 * Copies made here are released through the wipe functions, which reset the owner's pointer as
 * well.
 */
#include "trvhandles.h"

#include "trvbase.h"

#include <cstring>
#include <strings.h>

namespace {

// Six characters and two zero bytes open every record.
const char kEnvironmentTag[8] = {'T', 'R', 'V', 'E', 'N', 'V', 0, 0};
const char kConnectionTag[8] = {'T', 'R', 'V', 'S', 'O', 'C', 0, 0};
const size_t kComparedTag = 6;

bool tagged(const void* handle, const char* tag)
{
    // Compares the start of the record itself, so the tag must remain its first member and a
    // non-null handle must point to at least six readable bytes.
    return handle != nullptr && std::memcmp(handle, tag, kComparedTag) == 0;
}

}  // namespace

trv_environment_handle trv_asEnvironment(void* handle)
{
    return tagged(handle, kEnvironmentTag) ? static_cast<trv_environment_handle>(handle) : nullptr;
}

trv_secure_soc_handle trv_asConnection(void* handle)
{
    return tagged(handle, kConnectionTag) ? static_cast<trv_secure_soc_handle>(handle) : nullptr;
}

void trv_tagEnvironment(trv_environment_handle environment)
{
    std::memcpy(environment->eyeCatcher, kEnvironmentTag, sizeof kEnvironmentTag);
}

void trv_tagConnection(trv_secure_soc_handle connection)
{
    std::memcpy(connection->eyeCatcher, kConnectionTag, sizeof kConnectionTag);
}

char* trv_copyBytes(const char* data, size_t length)
{
    // At 0xFFFFFFFF the 32-bit length plus one would wrap to 0 and the copy would overrun its
    // block.
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    char* copy = static_cast<char*>(trv_malloc(static_cast<unsigned int>(length) + 1, nullptr));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, data, length);
    copy[length] = '\0';
    return copy;
}

void trv_wipeText(char*& text)
{
    if (text != nullptr)
        trv_wipeBytes(text, std::strlen(text));
}

void trv_wipeBytes(char*& bytes, size_t length)
{
    if (bytes == nullptr)
        return;
    // Unlike a plain memset before a free, explicit_bzero is not optimised away.
    explicit_bzero(bytes, length);
    trv_free(bytes, nullptr);
    bytes = nullptr;
}

bool trv_setCipherSpecs(char* field, size_t capacity, const char* data, size_t length)
{
    // Equal lengths are refused too, since the NUL needs a byte: 8 characters need a capacity of
    // 9.
    if (length >= capacity)
        return false;
    std::memset(field, 0, capacity);
    if (length > 0)
        std::memcpy(field, data, length);
    return true;
}

bool trv_takeCipherSpecs(trv_connection_defaults& defaults, const vsl_cipher_info& info)
{
    const size_t v3 = strnlen(info.v3CipherSpecs, sizeof info.v3CipherSpecs);
    const size_t v2 = strnlen(info.v2CipherSpecs, sizeof info.v2CipherSpecs);
    // Both lengths are checked before either copy, so a refusal cannot leave one new list beside
    // an old one.
    if (v3 >= sizeof defaults.v3CipherSpecs || v2 >= sizeof defaults.v2CipherSpecs)
        return false;
    trv_setCipherSpecs(defaults.v3CipherSpecs, sizeof defaults.v3CipherSpecs, info.v3CipherSpecs, v3);
    trv_setCipherSpecs(defaults.v2CipherSpecs, sizeof defaults.v2CipherSpecs, info.v2CipherSpecs, v2);
    return true;
}
