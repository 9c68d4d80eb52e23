#pragma once

#include <cstdint>

#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyRandNumManager.h"

// The particle system's draws, all from the non-reproducible generator so that
// spawning particles never moves the game's reproducible sequence.
class KyParticleRandom
{
public:
    KyParticleRandom() : m_generator(*KyRandNonDetNumManager::GetInstance()) {}

    float Unit() { return m_generator.RandUnit(); }
    // min + u x range; min without a draw when the range is not positive.
    float Range(const KyRandomRange& range)
    {
        return range.m_spread > 0.0f ? range.m_base + Unit() * range.m_spread : range.m_base;
    }
    // A uniform value in [-v, v]; 0 without a draw when v is not positive.
    float Symmetric(float v) { return m_generator.RandSymmetric(v); }
    float Varied(const KyVarianceRange& range) { return range.m_centre + Symmetric(range.m_variance); }
    // a + u x (b - a); a without a draw when a == b.
    float Uniform(float a, float b) { return m_generator.RandRange(a, b); }
    // A uniform integer in [0, r]; 0 without a draw when r + 1 < 2.
    uint32_t UpTo(uint32_t r)
    {
        const uint64_t n = uint64_t(r) + 1;
        if (n < 2)
            return 0;
        if (n <= uint64_t(INT32_MAX))
            return uint32_t(m_generator.RandIndex(int32_t(n)));
        // A masked draw never reaches such a count: the draw itself is the result.
        return uint32_t(double(m_generator.RandUnit()) * double(m_generator.GetMask()));
    }
    // True when one draw lands at or below p.
    bool Chance(float p) { return Unit() <= p; }

private:
    KyRandNonDetNumManager& m_generator;
};
