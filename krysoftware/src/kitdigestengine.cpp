#include "kitdigestengine.h"

#include "kitcontext.h"

namespace kit {

DigestEngine::~DigestEngine()
{
    EVP_MD_CTX_free(ctx_);
}

Method DigestEngine::method(AI type)
{
    switch (type) {
    case AI::MD2: return Method::MD2;
    case AI::MD5: return Method::MD5;
    case AI::SHA1: return Method::SHA1;
    default: return Method::END;
    }
}

int DigestEngine::init(AI type)
{
    type_ = type;
    if (type == AI::MD2) {
        md2_.init();
        return STATUS_OK;
    }
    const EVP_MD* md = KitContext::digest(type == AI::MD5 ? KitContext::MD5 : KitContext::SHA1);
    if (md == nullptr)
        return STATUS_ENGINE;
    if (ctx_ == nullptr && (ctx_ = EVP_MD_CTX_new()) == nullptr)
        return STATUS_ALLOC;
    return EVP_DigestInit_ex2(ctx_, md, nullptr) ? STATUS_OK : STATUS_ENGINE;
}

int DigestEngine::update(const unsigned char* data, unsigned len)
{
    if (len == 0)
        return STATUS_OK;
    if (data == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (type_ == AI::MD2) {
        md2_.update(data, len);
        return STATUS_OK;
    }
    return EVP_DigestUpdate(ctx_, data, len) ? STATUS_OK : STATUS_ENGINE;
}

int DigestEngine::final(unsigned char* out)
{
    if (type_ == AI::MD2) {
        md2_.final(out);
        return STATUS_OK;
    }
    unsigned int len = 0;
    return EVP_DigestFinal_ex(ctx_, out, &len) && len == length() ? STATUS_OK : STATUS_ENGINE;
}

} // namespace kit
