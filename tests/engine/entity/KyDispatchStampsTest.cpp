/*
 * Draws stamps from KyDispatchStamps on several threads at once and checks that none is repeated
 * or zero.
 */
#include "engine/entity/KyDispatchStamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// Stamps taken on several threads at once, over several blocks each: every
// stamp is handed out once and none is 0.
TEST(DispatchStampsTest, EveryStampIsHandedOutOnceOnEveryThread)
{
    constexpr int kThreads = 4;
    // Three full blocks and 7 more make each thread cross block boundaries and stop inside a
    // block.
    constexpr size_t kEach = 3 * size_t(KyDispatchStamps::kBlock) + 7;
    std::vector<std::vector<uint64_t>> taken(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The outer vector has its full size before the threads start and each thread fills its
        // own slot, so no lock is needed.
        threads.emplace_back([&taken, t] {
            for (size_t i = 0; i < kEach; ++i)
                taken[size_t(t)].push_back(KyDispatchStamps::Next());
        });
    }
    for (size_t i = 0; i < kEach; ++i)
        taken[kThreads].push_back(KyDispatchStamps::Next());
    for (std::thread& thread : threads)
        thread.join();

    std::vector<uint64_t> all;
    for (const std::vector<uint64_t>& stamps : taken)
        all.insert(all.end(), stamps.begin(), stamps.end());
    std::sort(all.begin(), all.end());
    // After sorting, a zero would be at the front and equal stamps would be neighbours.
    EXPECT_NE(all.front(), 0u);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), size_t(kThreads + 1) * kEach);
}
