/*
 * Supplies the input cuts that the step checks run over, and the short text that names a cut in a
 * failure message.
 */
#include "kryalgorithmcontractsteps.h"

namespace trvkry_contract {

std::vector<std::vector<size_t>> pieceSplits(size_t n)
{
    std::vector<std::vector<size_t>> splits;
    splits.push_back({n});
    splits.push_back({0, n, 0});
    for (size_t step : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9)}) {
        // Steps of n or more would repeat {n}. Step 1 stays: for n = 0 it gives an empty list, so
        // Final follows Init with no Update.
        if (step >= n && step != 1)
            continue;
        std::vector<size_t> pieces;
        for (size_t done = 0; done < n; done += step)
            pieces.push_back(std::min(step, n - done));
        splits.push_back(pieces);
    }
    if (n >= 2) {
        splits.push_back({1, n - 1});
        splits.push_back({n - 1, 1});
    }
    return splits;
}

std::string describe(const std::vector<size_t>& pieces)
{
    std::string out = "pieces";
    for (size_t size : pieces)
        out += " " + std::to_string(size);
    return out.size() > 80 ? out.substr(0, 77) + "..." : out;
}

} // namespace trvkry_contract
