// The kit's Base64 encoding and decoding calls.
#include "base64recoder.h"
#include "kitalgorithmobject.h"

#include <cstring>
#include <memory>
#include <new>

namespace kit {

namespace {

class EncodeOperation final : public Operation {
public:
    Base64Encoder coder;
};

class DecodeOperation final : public Operation {
public:
    Base64Decoder coder;
};

// Shared by both directions: T needs a default constructor and a coder member with init(). The
// operation type is what later separates encoding from decoding, as both use the same algorithm
// type.
template <class T>
int recodeInit(AlgorithmObject* object)
{
    if (object == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!object->isSet())
        return STATUS_ALGORITHM_NOT_SET;
    if (object->type() != AI::RFC1113Recode)
        return STATUS_WRONG_ALGORITHM_INFO;
    std::unique_ptr<T> op(new (std::nothrow) T());
    if (!op)
        return STATUS_ALLOC;
    op->coder.init();
    // Ownership passes to the algorithm object, so op must not be used after this.
    object->start(std::move(op));
    return STATUS_OK;
}

// Copies a finished result out. outLen is written only on success, and the copy is skipped for an
// empty result because out may then be null.
int deliver(const SecretBytes& bytes, unsigned char* out, unsigned int* outLen, unsigned int maxOut)
{
    if (bytes.size() > maxOut)
        return STATUS_OUTPUT_LEN;
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    *outLen = static_cast<unsigned>(bytes.size());
    return STATUS_OK;
}

// A null out is accepted only with a zero maxOut, so a caller expecting no output needs no buffer.
bool outputArguments(unsigned char* out, unsigned int* outLen, unsigned int maxOut)
{
    return outLen != nullptr && (out != nullptr || maxOut == 0);
}

} // namespace

int encodeInit(AlgorithmObject* encoder)
{
    return recodeInit<EncodeOperation>(encoder);
}

int encodeUpdate(AlgorithmObject* encoder, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, const unsigned char* in, unsigned int inLen)
{
    EncodeOperation* op = encoder != nullptr ? encoder->operation<EncodeOperation>() : nullptr;
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (!outputArguments(out, outLen, maxOut) || (in == nullptr && inLen > 0))
        return STATUS_NULL_ARGUMENT;
    // Asked before the coder takes the input: after STATUS_OUTPUT_LEN its state is unchanged, and
    // the same call can be repeated with a larger buffer.
    if (op->coder.updateLength(inLen) > maxOut)
        return STATUS_OUTPUT_LEN;
    SecretBytes text;
    op->coder.update(in, inLen, text);
    return deliver(text, out, outLen, maxOut);
}

int encodeFinal(AlgorithmObject* encoder, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut)
{
    EncodeOperation* op = encoder != nullptr ? encoder->operation<EncodeOperation>() : nullptr;
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (!outputArguments(out, outLen, maxOut))
        return STATUS_NULL_ARGUMENT;
    if (op->coder.finalLength() > maxOut)
        return STATUS_OUTPUT_LEN;
    SecretBytes text;
    op->coder.final(text);
    // Ends the operation, so another encodeInit is needed before more input. The text is in a
    // local buffer and op is not touched again.
    encoder->stop();
    return deliver(text, out, outLen, maxOut);
}

int decodeInit(AlgorithmObject* decoder)
{
    return recodeInit<DecodeOperation>(decoder);
}

int decodeUpdate(AlgorithmObject* decoder, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, const unsigned char* in, unsigned int inLen)
{
    DecodeOperation* op = decoder != nullptr ? decoder->operation<DecodeOperation>() : nullptr;
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    // The room demanded below is an upper bound taken from the input length alone: 10 characters
    // need 10 / 4 * 3 + 3 = 9 bytes, enough for three groups when three characters were held back.
    // Even empty input needs room for 3 bytes.
    if (!outputArguments(out, outLen, maxOut) || (in == nullptr && inLen > 0))
        return STATUS_NULL_ARGUMENT;
    // Decoding never yields more than three bytes per four characters, plus
    // the group held back from the previous step.
    if (inLen / 4 * 3 + 3 > maxOut)
        return STATUS_OUTPUT_LEN;
    SecretBytes bytes;
    // Bad input returns before deliver, so neither out nor outLen is written.
    if (!op->coder.update(in, inLen, bytes))
        return STATUS_INPUT_DATA;
    return deliver(bytes, out, outLen, maxOut);
}

int decodeFinal(AlgorithmObject* decoder, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut)
{
    DecodeOperation* op = decoder != nullptr ? decoder->operation<DecodeOperation>() : nullptr;
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (!outputArguments(out, outLen, maxOut))
        return STATUS_NULL_ARGUMENT;
    // Three bytes of room are required even if nothing is left to deliver. The check comes before
    // the coder finishes, so the call can be repeated.
    if (maxOut < 3)
        return STATUS_OUTPUT_LEN;
    SecretBytes bytes;
    // The result is kept aside so that the operation is stopped whether or not the remaining input
    // was valid.
    const bool ok = op->coder.final(bytes);
    decoder->stop();
    return ok ? deliver(bytes, out, outLen, maxOut) : STATUS_INPUT_DATA;
}

} // namespace kit
