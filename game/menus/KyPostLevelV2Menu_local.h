#pragma once

// What the results screen's sources share: the sizes of its session
// messages, the value they carry and the game flow it reports to. Included
// only by KyPostLevelV2Menu*.cpp.
#include <cstdint>
#include <cstring>

#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionMessageDefs.h"

namespace KyResultsLocal
{
constexpr uint32_t kHeader = KyGameSessionMessageDefs::kHeaderSize;
constexpr uint32_t kPhaseSize = kHeader + 1;
constexpr uint32_t kTransitionSize = kHeader + 8;
constexpr uint32_t kItemStatesSize = kHeader + 8;
// A team performance value the game could not have reached is not taken.
constexpr double kMaxPerformance = 1.0e9;
constexpr int32_t kSoundSelect = 5;

inline IKyGameFlow* ResultsFlow() { return IKyGameFlow::Peek(); }

// The 64-bit value of message 46: two little-endian words, the high word first.
inline void ResultsWriteDouble(uint8_t* out, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t words[2] = {uint32_t(bits >> 32), uint32_t(bits)};
    for (int32_t w = 0; w < 2; ++w)
        for (int32_t b = 0; b < 4; ++b)
            out[4 * w + b] = uint8_t(words[w] >> (8 * b));
}

inline double ResultsReadDouble(const uint8_t* in)
{
    uint32_t words[2] = {};
    for (int32_t w = 0; w < 2; ++w)
        for (int32_t b = 0; b < 4; ++b)
            words[w] |= uint32_t(in[4 * w + b]) << (8 * b);
    const uint64_t bits = (uint64_t(words[0]) << 32) | words[1];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
}  // namespace KyResultsLocal
