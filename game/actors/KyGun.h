#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"

// A player's gun. Only the small records of its state and their operations
// are here so far; firing, reloading and the shot records come with the
// player character.
class KyGun
{
public:
    // Steps through a cycle of positions.
    struct tCycleCounter
    {
        int32_t index = 0;
    };
    // A value with a count of how often it applies; active while counted.
    struct tValueCounter
    {
        explicit tValueCounter(uint32_t v = 0) : value(v) {}
        uint32_t value;
        int32_t counter = 0;
    };
    struct tHandleSlot
    {
        KyEntityHandle handle;
        uint32_t word = 0;
    };
    struct tNamedSlot
    {
        uint32_t first = 0;
        uint32_t second = 0;
        KyStringFixed<64> name;
    };
    struct tScaledValue
    {
        float value = 0.0f;
        float scale = 1.0f;
        float step = 1.0f / 1024.0f;
        uint32_t first = 0;
        uint32_t second = 0;
    };
    // Small state records that start all zero.
    struct tWords2
    {
        uint32_t words[2] = {};
    };
    struct tWords3
    {
        uint32_t words[3] = {};
    };
    struct tWords5
    {
        uint32_t words[5] = {};
    };
    struct tBytes11
    {
        uint8_t bytes[11] = {};
    };
    // Two values and the flag that goes with them.
    struct tFlaggedPair
    {
        float first = 0.0f;
        float second = 0.0f;
        uint8_t flag = 0;
    };

    // index + 1, or 0 when that reaches the limit.
    static void AdvanceCycle(tCycleCounter& cycle, int32_t limit)
    {
        ++cycle.index;
        if (cycle.index >= limit)
            cycle.index = 0;
    }
    static bool IsValueActive(const tValueCounter& record) { return record.counter > 0; }
    static uint8_t GetFlag(const tFlaggedPair& record) { return record.flag; }
};
