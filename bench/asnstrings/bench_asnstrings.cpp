// Name strings, code-set conversion and time text.
#include "asn_convert.h"
#include "asn_wexotime.h"
#include "asn_x500name.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The benchmarks below view these bytes without copying them, so the string has to outlive every
// view; at namespace scope it does.
const std::string kName = "/C=US/ST=California/L=Mountain View/O=Acme Widgets/OU=Research,"
                          "OU=Security/CN=Jo Smith/MAIL=jo.smith@example.com";

void BM_NameParseIA5(benchmark::State& state)
{
    r_buffer_t text(reinterpret_cast<const unsigned char*>(kName.data()), kName.size());
    for (auto _ : state) {
        asn_x500name name;
        // The parse gets a copy of the view, so whatever it does to its argument, the next pass
        // starts from the whole text again.
        r_buffer_t in = text;
        benchmark::DoNotOptimize(name.set_value_IA5(in));
    }
}
BENCHMARK(BM_NameParseIA5);

void BM_NameWriteIA5(benchmark::State& state)
{
    asn_x500name name;
    r_buffer_t in(reinterpret_cast<const unsigned char*>(kName.data()), kName.size());
    name.set_value_IA5(in);
    for (auto _ : state) {
        buffer_t out;
        benchmark::DoNotOptimize(name.get_value_IA5(out));
    }
}
BENCHMARK(BM_NameWriteIA5);

void BM_NameEquality(benchmark::State& state)
{
    asn_x500name a, b;
    r_buffer_t in(reinterpret_cast<const unsigned char*>(kName.data()), kName.size());
    a.set_value_IA5(in);
    // One view feeds both names, so it is reset between the two parses.
    in.reset();
    b.set_value_IA5(in);
    // Both names come from the same text, so no difference lets the comparison stop early.
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_NameEquality);

void BM_UTF8ToUCS4(benchmark::State& state)
{
    std::string text;
    // The literal is split after \x9F because a hex escape would take the following "e" as another
    // digit. Each round adds 17 bytes for 10 characters, in sequences of one to four bytes, 4352
    // bytes in all.
    for (int i = 0; i < 256; ++i)
        text += "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 ";
    r_buffer_t in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    for (auto _ : state) {
        buffer_t out;
        benchmark::DoNotOptimize(UTF82U(in, out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToUCS4);

void BM_WexoTimeSeconds(benchmark::State& state)
{
    WexoTime t;
    // Tag 0x17 is UTCTime and 0x0d the length, 13 characters including the Z.
    std::string der = std::string("\x17\x0d") + "491231235959Z";
    r_buffer_t in(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    t.read(in);
    for (auto _ : state) {
        long seconds = 0;
        benchmark::DoNotOptimize(t.get_value(seconds));
    }
}
BENCHMARK(BM_WexoTimeSeconds);

}  // namespace
