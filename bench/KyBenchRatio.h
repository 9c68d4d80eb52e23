#pragma once

// Puts a hot path beside the reference it replaces in one program: the
// reference's benchmark records its time per iteration under a name, and the
// path's benchmark reports "vs_reference" = the reference's time / its own time
// (1.0: as fast as the reference; 0.5: twice as slow). The reference must be
// registered (and run) before the paths that compare with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace KyBenchRatio
{
inline std::map<std::string, double>& References()
{
    static std::map<std::string, double> s_references;
    return s_references;
}

// Wall time of the benchmark loop it encloses.
class LoopClock
{
public:
    LoopClock() : m_start(std::chrono::steady_clock::now()) {}
    double SecondsPerIteration(const benchmark::State& state) const
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

inline void RecordReference(const std::string& name, const benchmark::State& state, const LoopClock& clock)
{
    References()[name] = clock.SecondsPerIteration(state);
}

// counter names the ratio when a path reports against more than one reference.
inline void ReportRatio(const std::string& name, benchmark::State& state, const LoopClock& clock,
                        const char* counter = "vs_reference")
{
    const auto it = References().find(name);
    const double own = clock.SecondsPerIteration(state);
    if (it != References().end() && own > 0.0)
        state.counters[counter] = it->second / own;
}
}  // namespace KyBenchRatio
