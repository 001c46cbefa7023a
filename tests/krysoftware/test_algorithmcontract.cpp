// The shared algorithm contract run against the software provider, fed
// with the published vectors of tests/data/krysoftware: digests, keyed
// digests and Base64.
#include "softwarecontract.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace softwarecontract;
using kc::KRYCoderContract;
using kc::KRYDigestContract;

// Builds one case for each usable vector, in two passes: the plain makers fit the case as they
// are, while the keyed ones need a key and are wrapped in a lambda first.
std::vector<kc::DigestCase> digestCases()
{
    struct Source {
        const char* file;
        kc::Maker<TRVKRYDigestAlgorithm> make;
    };
    const Source plain[] = {{"md2.vec", &Factory::make_MD2_DigestAlgorithm},
                            {"md5.vec", &Factory::make_MD5_DigestAlgorithm},
                            {"sha1.vec", &Factory::make_SHA1_DigestAlgorithm}};
    std::vector<kc::DigestCase> cases;
    for (const Source& s : plain) {
        int n = 0;
        // Names are the first three letters of the file and a counter, as in md2_0 or sha_0. The
        // counter restarts with each file, so the prefixes must differ for the names to stay
        // unique.
        for (const Vector& v : usable(s.file))
            cases.push_back({std::string(s.file, 3) + "_" + std::to_string(n++), software, s.make, message(v),
                             v.bytes("digest")});
    }
    using KeyedMaker = TRVKRYDigestAlgorithm* (Factory::*)(const r_buffer_t&) const;
    const std::pair<const char*, KeyedMaker> keyed[] = {{"hmac_md2.vec", &Factory::make_MD2_KeyedDigestAlgorithm},
                                                        {"hmac_md5.vec", &Factory::make_MD5_KeyedDigestAlgorithm},
                                                        {"hmac_sha1.vec", &Factory::make_SHA1_KeyedDigestAlgorithm}};
    for (const auto& [file, maker] : keyed) {
        int n = 0;
        for (const Vector& v : usable(file)) {
            Bytes key = v.bytes("key");
            // The lambda runs long after this loop, and view() only points at bytes, so it keeps
            // its own copy of the key. The maker is captured by an initialiser because C++17 does
            // not let a lambda capture a structured binding by name.
            auto make = [maker = maker, key](const Factory& f) { return (f.*maker)(view(key)); };
            // Eight letters are needed here to reach past "hmac_": hmac_md2, hmac_md5, hmac_sha.
            cases.push_back({std::string(file, 8) + "_" + std::to_string(n++), software, make, message(v),
                             v.bytes("digest")});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Software, KRYDigestContract, ::testing::ValuesIn(digestCases()),
                         kc::caseName<kc::DigestCase>);

std::vector<kc::CoderCase> base64Cases()
{
    std::vector<kc::CoderCase> cases;
    int n = 0;
    // Vectors without both fields are skipped and not counted, so the number in a name is not the
    // vector's place in the file.
    for (const Vector& v : usable("base64.vec"))
        if (v.has("bytes") && v.has("encoded"))
            cases.push_back({"rfc4648_" + std::to_string(n++), software, &Factory::make_BASE64_EncodeAlgorithm,
                             &Factory::make_BASE64_DecodeAlgorithm, v.bytes("bytes"), v.bytes("encoded")});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Software, KRYCoderContract, ::testing::ValuesIn(base64Cases()),
                         kc::caseName<kc::CoderCase>);

} // namespace
