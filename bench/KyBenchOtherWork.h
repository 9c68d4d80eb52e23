#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The rest of a level's tick as a benchmark between its timed turns: it
// reads and writes far more memory than the caches hold (a line of every
// 64 bytes of 48 MB), so that what the timed turn reads next comes from
// memory, as it does in the game.
class KyBenchOtherWork
{
public:
    KyBenchOtherWork() : m_bytes(48u << 20, 1) {}
    void Run()
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < m_bytes.size(); i += 64)
            sum += m_bytes[i]++;
        benchmark::DoNotOptimize(sum);
    }

private:
    std::vector<uint8_t> m_bytes;
};
