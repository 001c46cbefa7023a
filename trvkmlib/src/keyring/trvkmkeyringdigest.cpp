// The running digest of key-ring reads and writes, over the library's
// digest objects.
#include "trvkmkeyringformat.h"

#include "trvkrydigestalgorithm.h"

#include <cstring>

namespace {

// Builds one digest in steps: a context is made for a digest type, fed as often as needed, then
// read out and released. Failures after creation are not returned; they are kept in the context's
// failed flag or show as an output length of 0, so callers check that length. Reading the result
// does not release the context, which still has to go to V3_MD_Free.
typedef int (*DigestMaker)(trvkm_algorithm*);

DigestMaker makerOf(int type)
{
    switch (type) {
    case WEBDB_MD2:
        return KMCMS_Make_MD2_DigestAlgorithm;
    case WEBDB_MD5:
        return KMCMS_Make_MD5_DigestAlgorithm;
    case WEBDB_SHA1:
        return KMCMS_Make_SHA1_DigestAlgorithm;
    default:
        return nullptr;
    }
}

}  // namespace

MDContextStr* V3_MD_Init(int type)
{
    const DigestMaker maker = makerOf(type);
    if (maker == nullptr)
        return nullptr;
    // Makes sure the handle exists; the digest mutex itself is not held when this returns.
    KMKeyRing::takeDigestMutex();
    MDContextStr* context = static_cast<MDContextStr*>(TRVKM_Calloc(1, sizeof(MDContextStr)));
    if (context == nullptr)
        return nullptr;
    KMCMS_InitAlgorithm(&context->algorithm);
    if (maker(&context->algorithm) != 0 || KMCMS_DigestDataInit(&context->algorithm) != 0) {
        V3_MD_Free(context);
        return nullptr;
    }
    return context;
}

void V3_MD_Update(MDContextStr* context, const void* data, int length)
{
    if (context == nullptr || context->failed || data == nullptr || length <= 0)
        return;
    // Straight to the digest object: the buffer-record call would copy the
    // password into memory that is released unwiped.
    try {
        context->algorithm.algorithm->digestDataUpdate(
            r_buffer_t(static_cast<const unsigned char*>(data), (unsigned long)length));
    } catch (...) {
        // The flag stays set: later updates are skipped and V3_MD_Final gives length 0, so a
        // digest that missed some input is not handed out.
        context->failed = 1;
    }
}

// Writes at most maximum bytes: a 16-byte MD5 digest with a maximum of 10 gives its first 10 bytes
// and an outLength of 10.
void V3_MD_Final(MDContextStr* context, unsigned char* out, unsigned int* outLength, int maximum)
{
    if (context == nullptr || out == nullptr || outLength == nullptr)
        return;
    const unsigned int room = maximum > 0 ? unsigned(maximum) : 0;
    trvkm_buffer digest;
    KMCMS_InitBuffer(&digest);
    if (context->failed || KMCMS_DigestDataFinal(&context->algorithm, &digest) != 0) {
        *outLength = 0;
        std::memset(out, 0, room);
    } else {
        *outLength = digest.length < room ? digest.length : room;
        std::memcpy(out, digest.data, *outLength);
    }
    KMCMS_FreeBuffer(&digest);
}

void V3_MD_Free(MDContextStr* context)
{
    if (context == nullptr)
        return;
    KMCMS_FreeAlgorithm(&context->algorithm);
    explicit_bzero(context, sizeof *context);
    TRVKM_Free(context);
}
