// The library's own answers to what a legacy connection asks of the engine
// besides the handles' calls: they work on the engine state itself, so every
// engine shares them.
#include "sslengine.h"

#include "sslcertinfo.h"
#include "sslcmscertinfo.h"
#include "sslctx.h"
#include "sslerr.h"
#include "sslkey.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "trvbase.h"


void SSLEngine::setSocketFunctions(SSLState* state, vsl_io_function read, vsl_io_function write)
{
    state->readFunction = read;
    state->writeFunction = write;
}

vsl_session_info* SSLEngine::newPeerCertInfo(SSLState* state)
{
    // The old record goes first, and the allocation's result, null included, overwrites the
    // pointer, so the state is not left pointing at freed memory.
    DeleteCertInfo(state->peerCertInfo, 1);
    state->peerCertInfo = static_cast<vsl_session_info*>(trv_calloc(1, sizeof(vsl_session_info), nullptr));
    return state->peerCertInfo;
}

int SSLEngine::restorePeerCertInfo(SSLState* state)
{
    unsigned int length = 0;
    const unsigned char* info = GetPeerCertInfo(state->sessionStore, &length);
    // A missing record or a session without cached details is not an error: 0 comes back and
    // nothing is filled in.
    if (state->peerCertInfo == nullptr || info == nullptr)
        return 0;
    return UnFlattenCertInfo(state->peerCertInfo, reinterpret_cast<const char*>(info), static_cast<int>(length));
}

char* SSLEngine::cms_getDN(TRVContext* context, const char* label)
{
    const TRVKeyRecord* key = context->GetKeyByLabel(label);
    const char* name = key != nullptr ? key->getSubjectDN() : nullptr;
    // The name comes from the key record, so the caller gets a copy to free itself. An unknown
    // label and a key without a subject both give null.
    return name != nullptr ? trv_strdup(name, nullptr) : nullptr;
}

int SSLEngine::cms_getCertDNData(zuvo_cert_dn_data* record, const r_buffer_t& der)
{
    // The leading :: reaches the library function; without it the member would call itself.
    return ::cms_getCertDNData(record, der);
}

int SSLEngine::cms_freeCertDNData(zuvo_cert_dn_data* record)
{
    return ::cms_freeCertDNData(record);
}
