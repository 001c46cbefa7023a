// Decoding and encoding costs of the ASN.1 runtime: long lists (presence is
// re-evaluated as elements arrive), deep records, and the second write of an
// unchanged tree, which only copies cached encodings.
#include "asnbase.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Entry : asn_sequence {
    asn_integer serial;
    asn_octetstring data;
    explicit Entry(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        register_child(&serial);
        register_child(&data);
    }
};

std::vector<unsigned char> list_der(int n)
{
    asn_sequence_of<Entry> list;
    const unsigned char bytes[20] = {1, 2, 3};
    for (int i = 0; i < n; ++i) {
        Entry* e = list.add_element();
        e->serial.set_value(i);
        e->data.set_value(bytes, sizeof bytes);
    }
    buffer_t out;
    list.write(out);
    return std::vector<unsigned char>(out.data, out.data + out.length);
}

void BM_DecodeList(benchmark::State& state)
{
    const std::vector<unsigned char> der = list_der(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        asn_sequence_of<Entry> list;
        r_buffer_t view(der.data(), der.size());
        benchmark::DoNotOptimize(list.read(view));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}
BENCHMARK(BM_DecodeList)->Arg(100)->Arg(1000)->Arg(10000);

void BM_WriteFirstAndCached(benchmark::State& state)
{
    const std::vector<unsigned char> der = list_der(1000);
    asn_sequence_of<Entry> list;
    r_buffer_t view(der.data(), der.size());
    list.read(view);
    const bool cached = state.range(0) != 0;
    for (auto _ : state) {
        if (!cached)
            list.invalidate_encoding();
        buffer_t out;
        benchmark::DoNotOptimize(list.write(out));
    }
}
BENCHMARK(BM_WriteFirstAndCached)->Arg(0)->Arg(1);

// A SET OF ANY whose element tags alternate, as hostile input may have
// them: writing orders them by tag.
void BM_WriteMixedTagSet(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    asn_set_of<asn_any> set;
    for (int i = 0; i < n; ++i) {
        asn_any* any = set.add_element();
        any->set_value(nullptr, 0);
        any->set_tag(i % 2 ? 4 : 5);
    }
    for (auto _ : state) {
        set.invalidate_value(ASN_INVALIDATE_PARENT);
        set.check_valid(0);
        buffer_t out;
        benchmark::DoNotOptimize(set.write(out));
    }
}
BENCHMARK(BM_WriteMixedTagSet)->Arg(1000)->Arg(20000);

void BM_AppendBytes(benchmark::State& state)
{
    const security_t sec = state.range(0) ? ASN_SENSITIVE : ASN_ORDINARY;
    for (auto _ : state) {
        buffer_t b(sec);
        for (int i = 0; i < 4096; ++i)
            b.append(static_cast<unsigned char>(i));
        benchmark::DoNotOptimize(b.data);
    }
}
BENCHMARK(BM_AppendBytes)->Arg(0)->Arg(1);

} // namespace
