// TRVBuffer is passed by value everywhere, so a copy (one atomic add and one
// atomic release) should cost next to nothing; every change copies the bytes.
#include "trvbuffer.h"
#include "trvutility.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

TRVBuffer filled(unsigned int n)
{
    std::vector<unsigned char> bytes(n, 0xA5);
    return TRVBuffer(n, bytes.data());
}

void CopyAndRelease(benchmark::State& state)
{
    TRVBuffer shared = filled(256);
    for (auto _ : state) {
        TRVBuffer copy(shared);
        benchmark::DoNotOptimize(copy.getValue());
    }
}
BENCHMARK(CopyAndRelease)->ThreadRange(1, 8);

void Append(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    TRVBuffer piece = filled(n);
    for (auto _ : state) {
        TRVBuffer buffer = filled(n);
        buffer += piece;
        benchmark::DoNotOptimize(buffer.getValue());
    }
    state.SetBytesProcessed(state.iterations() * n * 2);
}
BENCHMARK(Append)->Range(16, 16 << 10);

void HexRoundTrip(benchmark::State& state)
{
    TRVBuffer digest = filled(20);
    for (auto _ : state) {
        TRVBuffer back = TRVUtility::hexStringToBinary(TRVUtility::binaryToHexString(digest.get()));
        benchmark::DoNotOptimize(back.getValue());
    }
}
BENCHMARK(HexRoundTrip);

}  // namespace
