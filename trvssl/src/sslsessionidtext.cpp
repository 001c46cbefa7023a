/*
 * Turns the Base64 text of a session ID back into bytes and has the engine delete the matching
 * cache entry, with the session type inferred from the decoded length.
 */
#include "sslsessionidtext.h"

#include "asn_buffer.h"
#include "sslengine.h"
#include "trvbuffer.h"

#include <cstring>

namespace {

const size_t kShortestSessionIdText = 16;
const int kV2SessionIdLength = 16;
const int kV2SessionType = 20;
const int kV3SessionType = 30;
const int kNothingTried = -1;

}  // namespace

int ssl_deleteSessionOfText(SSLEngine& engine, SSLState* state, const char* text)
{
    if (text == nullptr || std::strlen(text) < kShortestSessionIdText)
        return kNothingTried;
    TRVBuffer id;
    const r_buffer_t view(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    const int code = engine.cms_decodeData_BASE64(view, &id);
    const int length = static_cast<int>(id.getLength());
    // An ID of 16 bytes selects type 20, any other length 30. The result tells only whether
    // decoding worked, not whether a session was found.
    if (code == 0 && length > 0)
        engine.sidCacheDeleteEntry(state, id.getValue(), length,
                                   length == kV2SessionIdLength ? kV2SessionType : kV3SessionType);
    return code;
}
