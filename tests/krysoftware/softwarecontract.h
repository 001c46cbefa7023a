// The software provider's cases of the algorithm contract: its factory and
// the published vectors of tests/data/krysoftware, read for the suites.
#ifndef SOFTWARECONTRACT_H
#define SOFTWARECONTRACT_H

#include "kryalgorithmcontract.h"
#include "softwarekryalgorithmfactory.h"
#include "vectorfile.h"

#include <string>
#include <vector>

namespace softwarecontract {

namespace kc = trvkry_contract;
using Factory = TRVKRYAlgorithmFactory;
using Key = TRVKRYKey;

inline const Factory* software()
{
    static const SoftwareKRYAlgorithmFactory factory{TRVKRYAttachInfo::SOFTWARE()};
    return &factory;
}

inline r_buffer_t view(const Bytes& bytes)
{
    return r_buffer_t(bytes.data(), bytes.size());
}

// The vectors of a file that the contract can take whole (no "repeat").
inline std::vector<Vector> usable(const std::string& file)
{
    std::vector<Vector> out;
    for (const Vector& v : readVectors(file))
        if (!v.has("repeat"))
            out.push_back(v);
    return out;
}

inline Bytes message(const Vector& v)
{
    return v.has("text") ? v.bytes("text") : v.bytes("data");
}

inline Key secret(Key::Algorithm algorithm, const Bytes& bytes)
{
    return Key(Key::TYPE_SECRET, algorithm, Key::FORMAT_CLEAR_BUFFER, view(bytes));
}

} // namespace softwarecontract

#endif
