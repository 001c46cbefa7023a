// The chain validator's extension value types and name matching from
// hostile bytes.  The first byte picks an extension type; each value type
// must read cleanly or fail, and what it writes must read back the same.
// The rest is also read as two GeneralNames and as GeneralSubtrees, which
// are matched and built into name states; only the validator's own
// exceptions may come out of that.
#include "fuzz_asn_types.h"
#include "trvexception.h"
#include "trvextensionfactory.h"
#include "trvnamestate.h"

#include <memory>

namespace {

void round_trip(TRVExtensionFactory factory, const unsigned char* data, size_t size)
{
    std::unique_ptr<asn_object> first(factory());
    r_buffer_t view(data, size);
    const unsigned long before = view.length;
    if (first->read(view) != 0) {
        if (view.length != before)
            __builtin_trap();
        return;
    }
    buffer_t out;
    if (first->write(out) != 0)
        return;
    std::unique_ptr<asn_object> second(factory());
    r_buffer_t again(out.data, out.length);
    buffer_t out2;
    if (second->read(again) != 0 || second->write(out2) != 0 || !(static_cast<const r_buffer_t&>(out) == out2))
        __builtin_trap();
}

void match_names(const unsigned char* data, size_t size)
{
    GeneralName name, constraint;
    r_buffer_t view(data, size);
    if (name.read(view) != 0 || constraint.read(view) != 0)
        return;
    GeneralSubtrees subtrees;
    const bool haveSubtrees = subtrees.read(view) == 0;
    try {
        (void)TRVNameState::patternMatches(name, constraint);
    } catch (const TRVException&) {
    }
    if (!haveSubtrees)
        return;
    try {
        TRVNameState permitted(1), excluded(0);
        permitted.intersectWith(subtrees);
        permitted.intersectWith(subtrees);
        excluded.unionWith(subtrees);
        (void)permitted.isPermitted(name);
        (void)excluded.isExcluded(name);
    } catch (const TRVException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    TRVExtensionFactory factory = getExtensionFactory(static_cast<TRVASNOID::Type>(data[0] % 15));
    if (factory)
        round_trip(factory, data + 1, size - 1);
    match_names(data + 1, size - 1);
    return 0;
}
