/*
 * The times of every repetition of a benchmark, by name, and their median:
 * the comparing benchmarks interleave the repetitions of both sides and
 * compare the medians, so a change of the machine's load in the middle of a
 * run does not fall on one side only.
 */
#ifndef BENCHMEDIANS_H
#define BENCHMEDIANS_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class BenchMedians {
public:
    void add(const std::string& name, double time) { m_times[name].push_back(time); }
    // 0 when the benchmark did not run.
    double median(const std::string& name)
    {
        std::vector<double>& t = m_times[name];
        if (t.empty())
            return 0;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }

private:
    std::map<std::string, std::vector<double> > m_times;
};

#endif
