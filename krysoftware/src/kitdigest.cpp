// The kit's digest calls.
#include "kitalgorithmobject.h"
#include "kitdigestengine.h"

#include <memory>
#include <new>

namespace kit {

namespace {

// The digest state an algorithm object keeps between calls. Once running is false the engine
// remains for reuse, but only another digestInit makes it usable.
class DigestOperation final : public Operation {
public:
    DigestEngine engine;
    bool running = true;
};

} // namespace

int digestInit(AlgorithmObject* digester, KeyObject* key, Chooser chooser)
{
    if (digester == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!digester->isSet())
        return STATUS_ALGORITHM_NOT_SET;
    if (key != nullptr)
        return STATUS_WRONG_KEY;
    const Method method = DigestEngine::method(digester->type());
    if (method == Method::END)
        return STATUS_WRONG_ALGORITHM_INFO;
    if (!offers(chooser, method))
        return STATUS_METHOD_NOT_IN_CHOOSER;
    // A digest started again reuses its engine (and libcrypto context).
    if (DigestOperation* op = digester->operation<DigestOperation>()) {
        // The result decides running, so after a failed restart digestUpdate and digestFinal
        // report STATUS_NOT_INITIALIZED.
        const int status = op->engine.init(digester->type());
        op->running = status == STATUS_OK;
        return status;
    }
    std::unique_ptr<DigestOperation> op(new (std::nothrow) DigestOperation());
    if (!op)
        return STATUS_ALLOC;
    // The engine is set up before start(), so a failure here never attaches a half-made operation
    // to the digester.
    const int status = op->engine.init(digester->type());
    if (status != STATUS_OK)
        return status;
    digester->start(std::move(op));
    return STATUS_OK;
}

namespace {

// Folds a null digester, a missing operation and a finished one into null, which the callers
// report as STATUS_NOT_INITIALIZED.
DigestOperation* running(AlgorithmObject* digester)
{
    DigestOperation* op = digester != nullptr ? digester->operation<DigestOperation>() : nullptr;
    return op != nullptr && op->running ? op : nullptr;
}

} // namespace

int digestUpdate(AlgorithmObject* digester, const unsigned char* data, unsigned int len)
{
    DigestOperation* op = running(digester);
    return op != nullptr ? op->engine.update(data, len) : STATUS_NOT_INITIALIZED;
}

int digestFinal(AlgorithmObject* digester, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut)
{
    DigestOperation* op = running(digester);
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (out == nullptr || outLen == nullptr)
        return STATUS_NULL_ARGUMENT;
    // Checked before the engine is touched, so the digest keeps running and the caller can retry
    // with a larger buffer: SHA-1 with maxOut 16 is refused, and a second call with 20 succeeds.
    if (maxOut < op->engine.length())
        return STATUS_OUTPUT_LEN;
    const int status = op->engine.final(out);
    if (status == STATUS_OK)
        *outLen = op->engine.length();
    // Finalizing uses up the state, so further data needs a new digestInit.
    op->running = false;
    return status;
}

} // namespace kit
